/*
 * Finds the description by comparing fixed text at both ends of one line.
 */
#include "packages/branch/slackdesc.hpp"

#include "runtime/text.hpp"

namespace packages {

std::optional<std::string> short_description(std::string_view content, std::string_view NAME) {
  std::string name_field = std::string(NAME) + ":";
  std::string start = name_field + " " + std::string(NAME) + " (";
  for (std::string_view line : runtime::text_lines(content)) {
    if (!line.starts_with(name_field))
      continue;
    std::size_t end = line.find_last_not_of(" \t\r");
    line = line.substr(0, end == std::string_view::npos ? 0 : end + 1);
    // For mpd, start has 10 bytes, so "mpd: mpd (Music Player)" with 23 leaves 12. One byte more
    // than start is "()", an empty description.
    if (!line.starts_with(start) || !line.ends_with(')') || line.size() == start.size() + 1)
      return std::nullopt;
    return std::string(line.substr(start.size(), line.size() - start.size() - 1));
  }
  return std::nullopt;
}

}  // namespace packages
