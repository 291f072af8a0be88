// The lines of a settings file as runtime/settingsfile.hpp reads them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.hpp"
#include "runtime/settingsfile.hpp"

namespace {

// The lines of content split at LF, CR LF or a lone CR, whole; none
// follows a final line end, and an empty content has none.
std::vector<std::string> reference_lines(std::string_view content) {
  std::vector<std::string> lines;
  bool open = false;
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    if (!open)
      lines.emplace_back();
    open = true;
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
      ++i;
    if (c == '\r' || c == '\n')
      open = false;
    else
      lines.back() += c;
  }
  return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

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

// The line's value by the rules, or nothing for a line of no such shape:
// quoted, what is between the quotes, only blanks and a comment after a
// blank following; bare, up to a "#" after a blank, trailing blanks off.
std::optional<std::string> reference_value(std::string_view rest) {
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
    std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos)
      return std::nullopt;
    std::string_view after = rest.substr(close + 1);
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] == '#' && i > 0)
        break;
      if (!is_blank(after[i]))
        return std::nullopt;
    }
    return std::string(rest.substr(1, close - 1));
  }
  std::string value;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '#' && i > 0 && is_blank(rest[i - 1]))
      break;
    value += rest[i];
  }
  while (!value.empty() && is_blank(value.back()))
    value.pop_back();
  return value;
}

void check_line(const runtime::SettingLine &line) {
  std::string_view text = line.text;
  std::size_t equals = text.find('=');
  std::string_view key = text.substr(0, equals);
  std::string_view rest = equals == std::string_view::npos ? "" : text.substr(equals + 1);
  std::optional<std::string> value = reference_value(rest);
  bool shaped = equals != std::string_view::npos && is_key(key) && value;
  PROPERTY(shaped == !line.key.empty());
  if (!shaped)
    return;
  PROPERTY(line.key == key);
  PROPERTY(line.value == *value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view content(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines = reference_lines(content);
  std::vector<runtime::SettingLine> read = runtime::setting_lines(content);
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
