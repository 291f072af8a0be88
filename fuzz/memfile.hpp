// One file for every input of a fuzz target that reads a file by its path:
// a memfd, rewritten with each input and opened by its /proc path.
#pragma once

#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/property.hpp"

inline const std::string &file_with(std::string_view content) {
  static const int fd = memfd_create("fuzz-input", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  PROPERTY(fd >= 0);
  PROPERTY(ftruncate(fd, 0) == 0);
  PROPERTY(pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()));
  return path;
}
