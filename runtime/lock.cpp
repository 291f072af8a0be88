#include "runtime/lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "runtime/iofailure.hpp"

namespace runtime {

bool take_run_lock(const std::string &ROOTDIR) {
  std::string path = ROOTDIR + "/run.lock";
  int fd;
  do
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    io_failure(errno);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return true;  // the descriptor stays open, and the lock held, until the end
    if (errno == EWOULDBLOCK) {
      (void)::close(fd);  // opened only to be locked: nothing written to lose
      return false;
    }
    if (errno != EINTR)
      io_failure(errno);
  }
}

}  // namespace runtime
