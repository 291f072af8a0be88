/*
 * Drops from the front of text what each write took, so a partial write resumes at the first
 * unwritten byte.
 */
#include "runtime/writeall.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace runtime {

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      (void)::poll(&p, 1, -1);  // a failed poll only means trying again at once
    } else {
      // A write of 0 bytes sets no errno, hence EIO.
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

}  // namespace runtime
