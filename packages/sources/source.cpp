/*
 * Turns the text of a .info into a list of downloads that is either complete or refused as a
 * whole. sources_of pairs each address with the checksum at the same position, and tarball_of
 * decides whether that address may be used at all. md5_key works apart from them, bringing a
 * checksum to one spelling so that upper and lower case give the same key.
 */
#include "packages/sources/source.hpp"

#include "packages/branch/info.hpp"
#include "runtime/text.hpp"

namespace packages {

namespace {

constexpr std::size_t md5_digits = 32;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string tarball_of(const std::string &URL) {
  bool known_scheme = URL.starts_with("http://") || URL.starts_with("https://") ||
                      URL.starts_with("ftp://");
  if (!known_scheme)
    return {};
  // Read as unsigned: with a signed char, bytes from 0x80 up would be negative, fall below 0x20
  // and be refused.
  for (unsigned char c : URL) {
    if (c < 0x20 || c == 0x7f)
      return {};  // no address holds control bytes; a NUL would cut the command
  }
  std::string_view TARBALL = archive_name(URL);
  if (TARBALL == "." || TARBALL == "..")
    return {};
  return std::string(TARBALL);
}

PackageSources sources_of(const std::string &NAME, std::string_view info, const std::string &ARCH) {
  Sources named = read_sources(info, ARCH);
  PackageSources package;
  if (named.urls.empty()) {
    package.refusal = "No download for " + NAME + " on " + ARCH + ".";
    return package;
  }
  // Pairing is by index, so three addresses with two checksums leave the third with an empty MD5.
  for (std::size_t i = 0; i < named.urls.size(); ++i) {
    const std::string &URL = named.urls[i];
    std::string TARBALL = tarball_of(URL);
    if (TARBALL.empty()) {
      package.sources.clear();
      package.refusal = runtime::text_shown("Refusing download address for " + NAME + ": " + URL);
      return package;
    }
    package.sources.push_back(
        Source{URL, std::move(TARBALL), i < named.md5sums.size() ? named.md5sums[i] : ""});
  }
  return package;
}

std::string md5_key(std::string_view MD5) {
  if (MD5.size() != md5_digits)
    return {};
  std::string key;
  for (char c : MD5) {
    if (!is_hex_digit(c))
      return {};
    key += lower(c);
  }
  return key;
}

}  // namespace packages
