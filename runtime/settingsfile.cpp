#include "runtime/settingsfile.hpp"

#include <string_view>

#include "runtime/linereader.hpp"

namespace runtime {

namespace {

bool is_key_byte(char c, bool first) {
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return letter || (!first && c >= '0' && c <= '9');
}

// Whether the line says nothing: blank, or a comment.
bool is_remark(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

}  // namespace

SettingLine setting_line(std::size_t number, const std::string &text) {
  SettingLine line;
  line.number = number;
  line.text = text;
  std::size_t end = 0;
  while (end < text.size() && is_key_byte(text[end], end == 0))
    ++end;
  if (end == 0 || end == text.size() || text[end] != '=')
    return line;
  std::string_view value = std::string_view(text).substr(end + 1);
  if (value.starts_with('"')) {
    if (value.size() < 2 || !value.ends_with('"'))
      return line;  // an opening quote without its closing one
    value = value.substr(1, value.size() - 2);
  }
  line.key = text.substr(0, end);
  line.value = std::string(value);
  return line;
}

std::vector<SettingLine> read_setting_lines(const std::string &path) {
  std::vector<SettingLine> lines;
  LineReader file(path);
  std::size_t number = 0;
  do {
    std::string text = file.read_line();
    ++number;
    if (!is_remark(text))
      lines.push_back(setting_line(number, text));
  } while (!file.at_end());
  file.close();
  return lines;
}

}  // namespace runtime
