// The small files of state a run keeps in the work directory between runs,
// read and written whole, with no I/O failure report: each caller says what
// a failure means for it.
//
// A state file is replaced, never written in place: the new content goes
// into a fresh file in the same directory (mkstemp(3), mode 0600), which is
// (mode 0600 unless the caller gives another) then renamed over the old
// one, so that a reader finds the old content or
// the new one whole. Flushed to the disk before the rename, it is whole
// also after a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace runtime {

// The content of the file at path, not followed when it is a symbolic link;
// nothing, with errno set, when it cannot be opened or read.
std::optional<std::string> read_state_file(const std::string &path);

// Replaces the file at path by one holding content, with mode, flushed to
// the disk first when flush says so. False, with errno set, when that
// fails; the old file then stays and no other is left.
enum class Flush { to_disk, not_needed };
bool replace_state_file(const std::string &path, std::string_view content, Flush flush,
                        mode_t mode = 0600);

}  // namespace runtime
