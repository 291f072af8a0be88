// The settings file as runtime/settingsfile.hpp reads it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/memfile.hpp"
#include "fuzz/property.hpp"
#include "runtime/settingsfile.hpp"

namespace {

// The lines of content split at LF, CR LF or a lone CR, each cut at 255
// bytes; an empty content is one empty line, and none follows a final
// line end.
std::vector<std::string> reference_lines(std::string_view content) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
      ++i;
    if (c == '\r' || c == '\n') {
      if (i + 1 < content.size())
        lines.emplace_back();
    } else if (lines.back().size() < 255) {
      lines.back() += c;
    }
  }
  return lines;
}

bool is_remark(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

bool is_key(std::string_view key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9'))
    return false;
  for (char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

// The line's key and value by the rules, or nothing for a line of no such shape.
void check_line(const runtime::SettingLine &line) {
  std::string_view text = line.text;
  std::size_t equals = text.find('=');
  std::string_view key = text.substr(0, equals);
  std::string_view rest = equals == std::string_view::npos ? "" : text.substr(equals + 1);
  bool lone_quote = rest.starts_with('"') && (rest.size() < 2 || !rest.ends_with('"'));
  bool shaped = equals != std::string_view::npos && is_key(key) && !lone_quote;
  PROPERTY(shaped == !line.key.empty());
  if (!shaped)
    return;
  PROPERTY(line.key == key);
  bool quoted = rest.size() >= 2 && rest.starts_with('"') && rest.ends_with('"');
  PROPERTY(line.value == (quoted ? rest.substr(1, rest.size() - 2) : rest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view content(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines = reference_lines(content);
  std::vector<runtime::SettingLine> read = runtime::read_setting_lines(file_with(content));
  // Every line that is no comment and not blank, in order, with its number.
  std::size_t next = 0;
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    if (is_remark(lines[number - 1]))
      continue;
    PROPERTY(next < read.size());
    PROPERTY(read[next].number == number);
    PROPERTY(read[next].text == lines[number - 1]);
    check_line(read[next]);
    ++next;
  }
  PROPERTY(next == read.size());
  return 0;
}
