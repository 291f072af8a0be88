// The short description of a slack-desc against a plain reading of its
// lines. Input: the package name, a NUL, the slack-desc.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/property.hpp"
#include "packages/branch/slackdesc.hpp"

namespace {

// The first line that begins with "NAME:", blanks and carriage returns
// after it taken off; nothing when there is none.
std::optional<std::string> first_name_line(std::string_view content, std::string_view NAME) {
  std::string field = std::string(NAME) + ":";
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find('\n', at);
    if (end == std::string_view::npos)
      end = content.size();
    std::string line(content.substr(at, end - at));
    at = end + 1;
    if (line.compare(0, field.size(), field) != 0)
      continue;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.pop_back();
    return line;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos || nul > 64)
    return -1;
  std::string_view NAME = input.substr(0, nul);
  std::string_view content = input.substr(nul + 1);
  std::optional<std::string> description = packages::short_description(content, NAME);
  std::optional<std::string> line = first_name_line(content, NAME);
  if (!description) {
    // No line of the package's name, or the first one is of another shape.
    std::string start = std::string(NAME) + ": " + std::string(NAME) + " (";
    PROPERTY(!line || line->size() <= start.size() + 1 || line->compare(0, start.size(), start) != 0 ||
             line->back() != ')');
    return 0;
  }
  PROPERTY(!description->empty());
  PROPERTY(description->find('\n') == std::string::npos);
  PROPERTY(line && *line == std::string(NAME) + ": " + std::string(NAME) + " (" + *description + ")");
  return 0;
}
