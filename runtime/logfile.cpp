#include "runtime/logfile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/writeall.hpp"

namespace runtime {

LogFile::~LogFile() { close(); }

bool LogFile::create(int at, const std::string &name, mode_t mode) {
  close();
  error_ = 0;
  at_line_start_ = true;
  do
    fd_ = ::openat(at, name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   mode);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  // The umask narrowed the mode of the file made; it gets it whole.
  if (::fchmod(fd_, mode) == 0)
    return true;
  error_ = errno;
  // Nothing was written through it: closing loses nothing.
  (void)::close(fd_);
  fd_ = -1;
  return false;
}

bool LogFile::open(const std::string &path, mode_t mode) {
  return create(AT_FDCWD, path, mode);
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
