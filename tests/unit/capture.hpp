// A descriptor of the test process (standard output or standard error)
// sent into a file while the object lives, for the units that write to the
// console or pass on a command's output.
#pragma once

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "runtime/console.hpp"

class Capture {
public:
  Capture(int fd, const std::string &path) : fd_(fd), saved_(::dup(fd)) {
    runtime::console_flush();
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, fd);
    ::close(file);
  }
  ~Capture() {
    runtime::console_flush();
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;

private:
  int fd_;
  int saved_;
};
