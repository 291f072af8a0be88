// An open file descriptor that is closed when the object goes: for
// directories and files that are only read, whose close loses nothing. One
// written through is closed by close(), which says how that went.
#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace runtime {

class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor &operator=(Descriptor &&other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Closes the descriptor, if any. Nothing was written through it, so a
  // failed close loses nothing; on Linux the descriptor is gone either way.
  void reset() {
    if (fd_ >= 0)
      (void)::close(fd_);
    fd_ = -1;
  }

  // Closes the descriptor, written through; 0 or the error number of the
  // close (EINTR is none: on Linux the descriptor is gone then too).
  int close() {
    int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

private:
  int fd_ = -1;
};

}  // namespace runtime
