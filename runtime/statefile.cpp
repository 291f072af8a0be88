#include "runtime/statefile.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/writeall.hpp"

namespace runtime {

namespace {

// Writes all of content to fd; false, with errno set, on a failure.
bool written_whole(int fd, std::string_view content) {
  int error = write_all(fd, content);
  errno = error;
  return error == 0;
}

// Closes fd, keeping the errno of an earlier failure.
void close_keeping_errno(int fd) {
  int error = errno;
  (void)::close(fd);  // the failure that matters is already in errno
  errno = error;
}

}  // namespace

std::optional<std::string> read_state_file(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0)
    return std::nullopt;
  std::string content;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    content.reserve(static_cast<std::size_t>(st.st_size));  // only a hint: the read decides
  char block[65536];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      close_keeping_errno(fd);
      return std::nullopt;
    }
    if (n == 0)
      break;
    content.append(block, static_cast<std::size_t>(n));
  }
  (void)::close(fd);  // opened for reading only: nothing to lose
  return content;
}

bool replace_state_file(const std::string &path, std::string_view content, Flush flush,
                        mode_t mode) {
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  // mkostemp makes the file with mode 0600, whatever the umask.
  bool written = (mode == 0600 || ::fchmod(fd, mode) == 0) && written_whole(fd, content) &&
                 (flush == Flush::not_needed || ::fsync(fd) == 0);
  if (!written)
    close_keeping_errno(fd);
  else if (::close(fd) != 0 && errno != EINTR)  // on Linux the descriptor is gone even then
    written = false;
  if (written && ::rename(name.data(), path.c_str()) == 0)
    return true;
  int error = errno;
  (void)::unlink(name.data());  // the file was made here: removing it loses nothing
  errno = error;
  return false;
}

}  // namespace runtime
