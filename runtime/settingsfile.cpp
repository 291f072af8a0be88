/*
 * Turns a settings file into numbered lines, each split into key and value. read_settings_file
 * opens the path, settles from the descriptor whether the content may be used, and only then reads
 * it and passes it to setting_lines, which has setting_line split each line that is not a remark.
 * A malformed line is kept with an empty key, so its number and text remain available to the
 * caller.
 */
#include "runtime/settingsfile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

#include "runtime/descriptor.hpp"
#include "runtime/linereader.hpp"
#include "runtime/rootonly.hpp"
#include "runtime/text.hpp"

namespace runtime {

namespace {

bool is_key_byte(char c, bool first) {
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return letter || (!first && c >= '0' && c <= '9');
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether the line says nothing: blank, or a comment.
bool is_remark(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

// The value of a quoted VALUE; nothing when its quote is not closed or
// something but a comment follows.
std::optional<std::string_view> quoted_value(std::string_view value) {
  // Only the same quote byte closes the value; the other kind and a backslash are plain bytes, so
  // "a'b" gives a'b.
  std::size_t close = value.find(value[0], 1);
  if (close == std::string_view::npos)
    return std::nullopt;
  std::string_view rest = value.substr(close + 1);
  std::size_t said = rest.find_first_not_of(" \t");
  // said == 0 means a byte touches the closing quote: "a"#x is refused, while "a" #x gives a.
  if (said != std::string_view::npos && (said == 0 || rest[said] != '#'))
    return std::nullopt;
  return value.substr(1, close - 1);
}

// The value of a VALUE without quotes: up to a comment, trailing blanks
// dropped.
std::string_view bare_value(std::string_view value) {
  // Starts at 1 because each step looks one byte back. A "#" directly after "=" therefore belongs
  // to the value: KEY=#x gives #x, but KEY= #x gives an empty value.
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '#' && is_blank(value[i - 1])) {
      value = value.substr(0, i);
      break;
    }
  }
  std::size_t last = value.find_last_not_of(" \t");
  return value.substr(0, last == std::string_view::npos ? 0 : last + 1);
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
  if (value.starts_with('"') || value.starts_with('\'')) {
    std::optional<std::string_view> inside = quoted_value(value);
    if (!inside)
      return line;
    value = *inside;
  } else {
    value = bare_value(value);
  }
  // Set only once the value has been accepted, so an unclosed quote leaves the key empty even when
  // KEY itself is well formed.
  line.key = text.substr(0, end);
  line.value = std::string(value);
  return line;
}

std::vector<SettingLine> setting_lines(std::string_view content) {
  std::vector<SettingLine> lines;
  std::size_t number = 0;
  for (std::string_view text : file_lines(content)) {
    // Counted before remarks are skipped: a setting after two comment lines gets number 3.
    ++number;
    if (!is_remark(text))
      lines.push_back(setting_line(number, std::string(text)));
  }
  return lines;
}

SettingsFile read_settings_file(const std::string &path) {
  SettingsFile file;
  auto unreadable = [&file](int error) {
    file.standing = SettingsFile::Standing::unreadable;
    file.reason = std::strerror(error);
    return file;
  };
  int fd;
  do
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  // ENOENT returns file untouched, its standing still missing; a link whose target is gone ends
  // here too.
  if (fd < 0)
    return errno == ENOENT ? file : unreadable(errno);
  Descriptor opened(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return unreadable(errno);
  // Opening a directory for reading succeeds, so it has to be told apart here.
  if (S_ISDIR(st.st_mode))
    return unreadable(EISDIR);
  if (!S_ISREG(st.st_mode)) {
    file.standing = SettingsFile::Standing::unreadable;
    file.reason = "not a regular file";
    return file;
  }
  // Decided before any content is read, so lines stays empty for a file others may change.
  if (!only_root_may_change(st)) {
    file.standing = SettingsFile::Standing::changeable;
    return file;
  }
  int error = 0;
  std::optional<std::string> content = read_all(fd, error);
  if (!content)
    return unreadable(error);
  file.standing = SettingsFile::Standing::read;
  file.lines = setting_lines(*content);
  return file;
}

}  // namespace runtime
