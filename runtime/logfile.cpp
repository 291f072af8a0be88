#include "runtime/logfile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/writeall.hpp"

namespace runtime {

LogFile::~LogFile() { close(); }

bool LogFile::open(const std::string &path, mode_t mode) {
  close();
  error_ = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
               mode);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0)
    fail(errno);
  else if (!S_ISREG(st.st_mode))
    fail(EINVAL);  // a fifo or a device is no log
  else if (st.st_uid != ::geteuid() || st.st_nlink != 1)
    fail(EPERM);  // another's file, or another name of one: appending would change it
  else if (::fchmod(fd_, mode) != 0)
    fail(errno);
  if (error_ == 0)
    return true;
  // Nothing was written through it: closing loses nothing.
  (void)::close(fd_);
  fd_ = -1;
  return false;
}

void LogFile::write(std::string_view text) {
  if (fd_ < 0 || error_ != 0 || text.empty())
    return;
  at_line_start_ = text.back() == '\n';
  if (int error = write_all(fd_, text); error != 0)
    fail(error);
}

void LogFile::close() {
  if (fd_ < 0)
    return;
  // On Linux the descriptor is released even when close is interrupted.
  if (::close(fd_) != 0 && errno != EINTR)
    fail(errno);
  fd_ = -1;
}

void LogFile::fail(int error) {
  if (error_ == 0)
    error_ = error;
}

}  // namespace runtime
