/*
 * Composes the repository's list texts in memory and touches no file. The text of date_u_text can
 * serve as DATE in changelog_with, which adds the line end itself.
 */
#include "packages/repository/lists.hpp"

#include <algorithm>
#include <ctime>

namespace packages {

namespace {

constexpr std::string_view checksums_header =
    "These are the MD5 message digests for the files in this directory.\n"
    "If you want to test your files, use 'GNU md5sum' and this command:\n"
    "\n"
    "\tmd5sum -c CHECKSUMS.md5\n"
    "\n"
    "MD5 message digest                Filename\n";
constexpr std::string_view manifest_rule = "++========================================\n";
constexpr std::string_view changelog_rule = "+--------------------------+\n";

}  // namespace

std::string utc_text(std::int64_t seconds, const char *format) {
  std::time_t t = static_cast<std::time_t>(seconds);
  struct tm parts = {};
  // strftime gives 0 when the result does not fit in these 64 bytes, and also for an empty format;
  // both fall back to the number.
  char text[64];
  // gmtime_r fails only for a year beyond what an int holds.
  if (gmtime_r(&t, &parts) == nullptr || std::strftime(text, sizeof text, format, &parts) == 0)
    return std::to_string(seconds);
  return text;
}

std::string date_u_text(std::int64_t seconds) {
  return utc_text(seconds, "%a %b %e %H:%M:%S UTC %Y");
}

std::string checksums_md5(ChecksumList files) {
  // The list is a copy, so the caller's order stays. Bytes are compared, so "a-b/x" comes before
  // "a/x": "-" is 0x2D and "/" is 0x2F.
  std::sort(files.begin(), files.end(),
            [](const ListedFile &a, const ListedFile &b) { return a.path < b.path; });
  std::string text(checksums_header);
  for (const ListedFile &file : files)
    text += file.md5 + "  ./" + file.path + "\n";
  return text;
}

std::string manifest_block(std::string_view path, std::string_view listing) {
  std::string text(manifest_rule);
  text += "||\n||   Package:  ./" + std::string(path) + "\n||\n";
  text += manifest_rule;
  // listing must bring its own last line end: only then do the two added next make two empty
  // lines.
  text += listing;
  text += "\n\n";
  return text;
}

std::string changelog_with(std::string_view old, std::string_view DATE, std::string_view line) {
  std::string text = std::string(DATE) + "\n" + std::string(line) + "\n";
  text += changelog_rule;
  text += old;
  return text;
}

}  // namespace packages
