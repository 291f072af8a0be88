#include "runtime/linereader.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/iofailure.hpp"
#include "runtime/text.hpp"

namespace runtime {

namespace {

int open_for_reading(const std::string &path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0)
      return fd;
    if (errno != EINTR)
      io_failure(errno);
  }
}

// Waits until fd has input after a read that would have blocked.
void wait_readable(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  // A failed poll only means the read is tried again at once.
  (void)::poll(&p, 1, -1);
}

// One read of at most size bytes; 0 at end of input.
std::size_t read_some(int fd, char *into, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, into, size);
    if (n >= 0)
      return static_cast<std::size_t>(n);
    if (errno == EAGAIN)
      wait_readable(fd);
    else if (errno != EINTR)
      io_failure(errno);
  }
}

void close_file(int fd) {
  // On Linux the descriptor is released even when close is interrupted, so
  // EINTR is not a failure and close must not be repeated.
  if (::close(fd) != 0 && errno != EINTR)
    io_failure(errno);
}

}  // namespace

LineReader::LineReader(const std::string &path) : fd_(open_for_reading(path)), owned_(true) {}

LineReader::LineReader(int fd, bool owned) : fd_(fd), owned_(owned) {}

LineReader LineReader::borrow(int fd) { return LineReader(fd, false); }

LineReader::~LineReader() {
  // A reader left open is abandoned on an early return: nothing was
  // written through it, so a failing close loses nothing.
  if (owned_ && fd_ >= 0)
    (void)::close(fd_);
}

void LineReader::close() {
  if (owned_ && fd_ >= 0)
    close_file(fd_);
  fd_ = -1;
  owned_ = false;
}

bool LineReader::fill() {
  if (next_ < end_)
    return true;
  if (fd_ < 0)
    return false;
  next_ = 0;
  end_ = read_some(fd_, block_, sizeof block_);
  return end_ > 0;
}

bool LineReader::at_end() { return !fill(); }

std::string LineReader::read_line() {
  std::string line;
  while (fill()) {
    char c = block_[next_++];
    if (c == '\n')
      return line;
    if (c == '\r') {
      if (fill() && block_[next_] == '\n')
        ++next_;
      return line;
    }
    if (line.size() < text_capacity)
      line.push_back(c);
  }
  return line;
}

std::string read_whole_file(const std::string &path) {
  int fd = open_for_reading(path);
  std::string content;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    content.reserve(static_cast<std::size_t>(st.st_size));  // only a hint: the reads decide
  char block[65536];
  while (std::size_t n = read_some(fd, block, sizeof block))
    content.append(block, n);
  close_file(fd);
  return content;
}

std::optional<std::string> read_all(int fd, int &error) {
  std::string content;
  char block[65536];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      content.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      error = 0;
      return content;
    } else if (errno != EINTR) {
      error = errno;
      return std::nullopt;
    }
  }
}

std::optional<std::string> read_plain_file(const std::string &path) {
  // O_NONBLOCK keeps a fifo from blocking the open; fstat then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return std::nullopt;
  std::optional<std::string> content;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    content = read_all(fd, error);
  (void)::close(fd);  // opened for reading only: nothing to lose
  return content;
}

}  // namespace runtime
