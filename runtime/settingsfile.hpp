// A settings file: lines KEY=VALUE, comment lines and blank lines, read
// whole (a line has no length limit of its own) and never by a shell. The
// line ends are the line reader's: a line feed, a carriage return and a
// line feed, or a carriage return alone.
//
// A comment line has "#" as its first byte that is not a blank (space or
// tab); a blank line holds nothing but blanks. Every other line is a
// setting line: KEY=VALUE has a KEY of letters, digits and "_" that does
// not begin with a digit, at the start of the line, then "=". VALUE is
// read as a shell reads one word of it, without expanding anything:
//   - in double or single quotes, what is between them, taken literally;
//     after the closing quote only blanks may follow, and a comment after
//     a blank;
//   - otherwise the rest of the line, taken literally, up to a "#" that
//     follows a blank (a comment), its trailing blanks dropped.
// A line of any other shape (a blank before KEY, no "=", an opening quote
// without its closing one, anything but a comment after a closing quote)
// has no key. Knows nothing of which keys mean what.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct SettingLine {
  std::size_t number = 0;  // the line number, from 1
  std::string text;        // the line as read
  std::string key;         // empty when the line is not KEY=VALUE
  std::string value;
};

// The setting line of text: its key and value, or an empty key.
SettingLine setting_line(std::size_t number, const std::string &text);

// The setting lines of content, in order; comment and blank lines are left
// out.
std::vector<SettingLine> setting_lines(std::string_view content);

// What reading the settings file at path found.
struct SettingsFile {
  enum class Standing { missing, read, changeable, unreadable };
  Standing standing = Standing::missing;
  std::vector<SettingLine> lines;  // with read
  std::string reason;              // with unreadable: why, as the system says it
};

// Reads the settings file at path (a symbolic link followed): opened once,
// without waiting for a fifo, its status taken from what was opened. Only
// a regular file that only root can change (runtime/rootonly.hpp) is read;
// a missing one is missing.
SettingsFile read_settings_file(const std::string &path);

}  // namespace runtime
