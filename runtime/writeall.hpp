// Writing the whole of a text to a descriptor: an interrupted write is
// repeated, and a write that would block (a non-blocking pipe or terminal)
// waits in poll(2) and is repeated, so neither is a failure.
#pragma once

#include <string_view>

namespace runtime {

// 0 when all of text was written; otherwise the error number of the write
// that failed (EIO for one that wrote nothing).
int write_all(int fd, std::string_view text);

}  // namespace runtime
