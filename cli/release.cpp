/*
 * Takes the last line of a release file and finds in such text the first supported release that
 * occurs in it.
 */
#include "cli/release.hpp"

#include "runtime/linereader.hpp"
#include "runtime/text.hpp"

namespace cli {

std::string select_release(std::string_view version) {
  // "Slackware 14.2" holds none of 13.37, 14.0 and 14.1, so the fourth entry gives "14.2".
  for (std::string_view release : supported_releases) {
    if (runtime::text_contains(version, release))
      return std::string(release);
  }
  return {};
}

std::string read_release_line(const std::string &path) {
  runtime::LineReader file(path);
  std::string line;
  do
    line = file.read_line();
  while (!file.at_end());
  file.close();
  return line;
}

}  // namespace cli
