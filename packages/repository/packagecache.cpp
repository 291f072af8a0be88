/*
 * Carries package listings and known signatures from one run to the next in two maps, stored as
 * one file of NUL-ended records. read marks its entries unused; a lookup that finds an entry, or a
 * keep, marks it used, and write saves only the used ones. The lookups therefore have to come
 * before write, or entries still wanted drop out of the file.
 */
#include "packages/repository/packagecache.hpp"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/statefile.hpp"

namespace packages {

namespace {

constexpr std::string_view magic = "pkgkiln repository cache 1";

// The words are views into record, whose text must outlive them. Two spaces in a row give an empty
// word, but one trailing space gives none: "S a b " is three words.
std::vector<std::string_view> words_of(std::string_view record) {
  std::vector<std::string_view> words;
  while (!record.empty()) {
    std::size_t end = record.find(' ');
    words.push_back(record.substr(0, end));
    if (end == std::string_view::npos)
      break;
    record.remove_prefix(end + 1);
  }
  return words;
}

bool number_of(std::string_view text, std::uint64_t &value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "12x" stops early, and a value over 64 bits is an error,
  // so both are refused.
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool is_md5(std::string_view text) {
  return text.size() == 32 &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

PackageCache PackageCache::read(const std::string &file) {
  PackageCache cache;
  std::optional<std::string> text = runtime::read_state_file(file);
  if (!text)
    return cache;
  std::vector<std::string_view> records;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    if (end == std::string_view::npos)
      return {};  // cut short
    records.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  if (records.empty() || records[0] != magic)
    return {};
  for (std::size_t i = 1; i < records.size(); ++i) {
    std::vector<std::string_view> words = words_of(records[i]);
    std::uint64_t size = 0;
    std::uint64_t uncompressed = 0;
    // The test of i + 1 refuses a file that ends before the listing, and ++i below consumes that
    // listing so it is not parsed as a record itself.
    if (words.size() == 4 && words[0] == "P" && is_md5(words[1]) && number_of(words[2], size) &&
        number_of(words[3], uncompressed) && i + 1 < records.size()) {
      Contents &entry = cache.contents_[{std::string(words[1]), size}];
      entry.contents = CachedContents{uncompressed, std::string(records[++i])};
    } else if (words.size() == 4 && words[0] == "S" && is_md5(words[1]) && is_md5(words[2])) {
      // The bool is the used mark, not a verdict: being in the map is what says the signature was
      // good.
      cache.signatures_[{std::string(words[1]), std::string(words[2]), std::string(words[3])}] =
          false;
    } else {
      return {};
    }
  }
  return cache;
}

const CachedContents *PackageCache::contents(const std::string &md5, std::uint64_t size) {
  auto found = contents_.find({md5, size});
  if (found == contents_.end())
    return nullptr;
  found->second.used = true;
  // The pointer survives additions to the map, but keep_contents with the same key overwrites what
  // it points to.
  return &found->second.contents;
}

void PackageCache::keep_contents(const std::string &md5, std::uint64_t size,
                                 CachedContents contents) {
  contents_[{md5, size}] = Contents{std::move(contents), true};
}

bool PackageCache::signature_known(const std::string &md5, const std::string &asc_md5,
                                   const std::string &fingerprint) {
  auto found = signatures_.find({md5, asc_md5, fingerprint});
  if (found == signatures_.end())
    return false;
  found->second = true;
  return true;
}

void PackageCache::keep_signature(const std::string &md5, const std::string &asc_md5,
                                  const std::string &fingerprint) {
  signatures_[{md5, asc_md5, fingerprint}] = true;
}

bool PackageCache::write(const std::string &file) const {
  std::string text(magic);
  // Added as a char, because the literal "\0" would count as an empty string and add nothing.
  text += '\0';
  for (const auto &[key, entry] : contents_) {
    if (!entry.used)
      continue;
    text += "P " + key.first + " " + std::to_string(key.second) + " " +
            std::to_string(entry.contents.uncompressed) + '\0';
    // The listing goes in as it is, so it must hold no NUL byte, which would end its record early.
    text += entry.contents.listing + '\0';
  }
  for (const auto &[key, used] : signatures_) {
    if (used)
      text += "S " + std::get<0>(key) + " " + std::get<1>(key) + " " + std::get<2>(key) + '\0';
  }
  return runtime::replace_state_file(file, text, runtime::Flush::not_needed);
}

}  // namespace packages
