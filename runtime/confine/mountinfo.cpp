/*
 * Walks the mount table text one line at a time, cutting strings out of the caller's buffer
 * instead of copying them. next_mount splits a line at its spaces, turns the option list into
 * flags and unescapes the mount point where it stands. An entry's point therefore lasts only as
 * long as that buffer, and the text can be walked only once.
 */
#include "runtime/confine/mountinfo.hpp"

#include <cstring>
#include <sys/mount.h>

namespace runtime {

namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Decodes the \NNN escapes of field in place; its new end.
char *decode(char *field, char *end) {
  // Writing in place works because out never passes in: four characters become one. For \040 the
  // sum is 0 * 64 + 4 * 8 + 0 = 32, a space.
  char *out = field;
  for (char *in = field; in < end; ++in) {
    if (*in == '\\' && end - in >= 4 && is_octal(in[1]) && is_octal(in[2]) && is_octal(in[3])) {
      *out++ = static_cast<char>((in[1] - '0') * 64 + (in[2] - '0') * 8 + (in[3] - '0'));
      in += 3;
    } else {
      *out++ = *in;
    }
  }
  return out;
}

unsigned long option_flag(const char *option, std::size_t length) {
  struct Known {
    const char *name;
    unsigned long flag;
  };
  static const Known known[] = {{"nosuid", MS_NOSUID},       {"nodev", MS_NODEV},
                                {"noexec", MS_NOEXEC},       {"noatime", MS_NOATIME},
                                {"nodiratime", MS_NODIRATIME}, {"relatime", MS_RELATIME},
                                {"strictatime", MS_STRICTATIME}};
  for (const Known &k : known) {
    // The length is compared first because option is not NUL-terminated.
    if (std::strlen(k.name) == length && std::memcmp(k.name, option, length) == 0)
      return k.flag;
  }
  return 0;
}

unsigned long option_flags(const char *options, const char *end) {
  unsigned long flags = 0;
  const char *start = options;
  // p runs up to end itself so that the last option, which no comma follows, counts too:
  // "ro,nosuid,nodev" gives MS_NOSUID | MS_NODEV, as ro is unknown and adds 0.
  for (const char *p = options; p <= end; ++p) {
    if (p == end || *p == ',') {
      flags |= option_flag(start, static_cast<std::size_t>(p - start));
      start = p + 1;
    }
  }
  return flags;
}

}  // namespace

bool next_mount(char *&cursor, char *end, MountEntry &entry) {
  while (cursor < end) {
    char *line = cursor;
    char *line_end = static_cast<char *>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    if (line_end == nullptr)
      line_end = end;
    cursor = line_end < end ? line_end + 1 : end;
    // Fields: id, parent id, device, root, mount point, mount options, ...
    char *fields[6];
    char *field_ends[6];
    int count = 0;
    char *p = line;
    while (count < 6 && p < line_end) {
      fields[count] = p;
      while (p < line_end && *p != ' ')
        ++p;
      field_ends[count++] = p;
      if (p < line_end)
        ++p;
    }
    // A sixth field also means a space follows the mount point, which leaves room for its NUL
    // inside the text.
    if (count < 6)
      continue;
    entry.flags = option_flags(fields[5], field_ends[5]);
    *decode(fields[4], field_ends[4]) = '\0';
    entry.point = fields[4];
    return true;
  }
  return false;
}

}  // namespace runtime
