/*
 * Writes the text of PACKAGES.TXT and reads it back. packages_txt and read_packages_txt share the
 * labels of the three values that are read again, so changing one alters both sides at once, but
 * lists already written would no longer be understood. The reader fills only FILE, LOCATION and
 * required.
 */
#include "packages/repository/packageslist.hpp"

#include "runtime/text.hpp"

namespace packages {

namespace {

constexpr std::string_view name_label = "PACKAGE NAME:  ";
constexpr std::string_view location_label = "PACKAGE LOCATION:  ./";
constexpr std::string_view required_label = "PACKAGE REQUIRED:  ";

std::string joined(const std::vector<std::string> &words, char separator) {
  std::string text;
  for (const std::string &word : words)
    text += (text.empty() ? "" : std::string(1, separator)) + word;
  return text;
}

// text split at separator, empty pieces dropped.
std::vector<std::string> pieces(std::string_view text, char separator) {
  // "a,,b" gives a and b, and an empty text gives nothing, so a package without requirements reads
  // back with an empty list.
  std::vector<std::string> found;
  while (!text.empty()) {
    std::size_t end = text.find(separator);
    std::string_view piece = text.substr(0, end);
    if (!piece.empty())
      found.emplace_back(piece);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return found;
}

}  // namespace

// Adding 1023 before the division rounds up: 1 and 1024 bytes both give "1 K", 1025 bytes give "2
// K" and 0 bytes "0 K".
std::string kib_text(std::uint64_t bytes) { return std::to_string((bytes + 1023) / 1024) + " K"; }

std::string packages_txt(std::string_view DATE, const std::vector<PackageEntry> &entries) {
  std::string text = "PACKAGES.TXT;  " + std::string(DATE) + "\n\n";
  for (const PackageEntry &entry : entries) {
    text += std::string(name_label) + entry.FILE + "\n";
    text += std::string(location_label) + entry.LOCATION + "\n";
    text += "PACKAGE SIZE (compressed):  " + kib_text(entry.compressed) + "\n";
    text += "PACKAGE SIZE (uncompressed):  " + kib_text(entry.uncompressed) + "\n";
    text += std::string(required_label) + joined(entry.required, ',') + "\n";
    text += "PACKAGE CONFLICTS:  \n";
    text += "PACKAGE SUGGESTS:  \n";
    text += "PACKAGE DESCRIPTION:\n";
    for (const std::string &line : entry.description)
      text += line + "\n";
    text += "\n";
  }
  return text;
}

std::vector<PackageEntry> read_packages_txt(std::string_view text) {
  std::vector<PackageEntry> entries;
  for (std::string_view line : runtime::text_lines(text)) {
    if (line.starts_with(name_label)) {
      entries.emplace_back();
      entries.back().FILE = std::string(line.substr(name_label.size()));
    } else if (entries.empty()) {
      // Lines before the first name, such as the heading with the date, belong to no entry; back()
      // must not be called while entries is empty.
      continue;
    } else if (line.starts_with(location_label)) {
      entries.back().LOCATION = std::string(line.substr(location_label.size()));
    } else if (line.starts_with(required_label)) {
      entries.back().required = pieces(line.substr(required_label.size()), ',');
    }
  }
  return entries;
}

}  // namespace packages
