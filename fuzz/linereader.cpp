// Text files as the line reader gives them to the program's reading loops.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/memfile.hpp"
#include "fuzz/property.hpp"
#include "runtime/linereader.hpp"

namespace {

// The lines of content, plainly: split at LF, CR LF or a lone CR; no line
// after a final line end; an empty content is one empty line.
std::vector<std::string> reference_lines(std::string_view content) {
  std::vector<std::string> lines;
  std::string line;
  bool ended = false;
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    ended = c == '\n' || c == '\r';
    if (!ended) {
      line += c;
      continue;
    }
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
      ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!ended)
    lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view content(reinterpret_cast<const char *>(data), size);
  const std::string &path = file_with(content);

  runtime::LineReader file(path);
  std::vector<std::string> lines;
  do
    lines.push_back(file.read_line());
  while (!file.at_end());
  file.close();

  std::vector<std::string> expected = reference_lines(content);
  PROPERTY(lines.size() == expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    PROPERTY(lines[i].size() <= 255);
    PROPERTY(lines[i].find_first_of("\r\n") == std::string::npos);
    PROPERTY(lines[i] == expected[i].substr(0, 255));
  }

  PROPERTY(runtime::read_whole_file(path) == content);
  return 0;
}
