// A settings file: lines KEY=VALUE, comment lines and blank lines, read by
// the line reader's rules (runtime/linereader.hpp: a line is cut at 255
// bytes), never by a shell.
//
// A comment line has "#" as its first byte that is not a blank (space or
// tab); a blank line holds nothing but blanks. Every other line is a
// setting line: KEY=VALUE has a KEY of letters, digits and "_" that does
// not begin with a digit, at the start of the line, then "=". VALUE is the
// rest of the line, taken literally; when it begins and ends with a double
// quote (and is longer than one byte), the quotes are taken off and what
// is between them is the value. Nothing is expanded. A line of any other
// shape (a blank before KEY, no "=", a lone opening quote) has no key.
// Knows nothing of which keys mean what.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace runtime {

struct SettingLine {
  std::size_t number = 0;  // the line number, from 1
  std::string text;        // the line as read
  std::string key;         // empty when the line is not KEY=VALUE
  std::string value;
};

// The setting lines of the file at path, in file order; comment and blank
// lines are left out. A file that cannot be opened or read ends the
// program through the I/O failure report.
std::vector<SettingLine> read_setting_lines(const std::string &path);

// The setting line of text: its key and value, or an empty key.
SettingLine setting_line(std::size_t number, const std::string &text);

}  // namespace runtime
