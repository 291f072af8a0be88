// Reading /proc/self/mountinfo without allocating, for a child between fork
// and exec: each line gives one mount's mount point (its octal escapes
// \040, \011, \012 and \134 decoded) and the per-mount flags that a bind
// remount must give again to keep them (nosuid, nodev, noexec and the
// access-time flags).
#pragma once

#include <cstddef>

namespace runtime {

struct MountEntry {
  const char *point = nullptr;  // inside the caller's text, NUL-terminated
  unsigned long flags = 0;      // MS_NOSUID, MS_NODEV, MS_NOEXEC, MS_*ATIME
};

// Reads the line at cursor, up to end, into entry, changing the text in
// place, and moves cursor past it; false at the end of the text. Lines with
// fewer than six fields are passed over.
bool next_mount(char *&cursor, char *end, MountEntry &entry);

}  // namespace runtime
