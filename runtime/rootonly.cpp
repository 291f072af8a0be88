/*
 * Judges a file or directory by the owner and mode bits of its stat result, either looked up by
 * path or taken from an open descriptor. For a whole path, the walk opens one directory after
 * another from "/" and stops at the first that fails. An empty Descriptor with error 0 means
 * refused for owner or mode; a nonzero error means a call failed.
 */
#include "runtime/rootonly.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <fcntl.h>

namespace runtime {

// The sticky bit does not help: mode 1777 is refused like 0777, while 0755 passes.
bool only_root_may_change(const struct stat &st) {
  return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool only_root_may_change(const std::string &path, int &error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  error = 0;
  return only_root_may_change(st);
}

Descriptor open_root_only_directory(int at, const char *name, int &error) {
  int fd;
  do
    fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return Descriptor();
  }
  Descriptor directory(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return Descriptor();
  }
  error = 0;
  if (!only_root_may_change(st))
    return Descriptor();
  return directory;
}

Descriptor open_root_only_place(const std::string &path, int &error) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) {
    error = errno;
    return Descriptor();
  }
  // "/", then each directory of the real path "/a/b/c" in the one before.
  Descriptor place = open_root_only_directory(AT_FDCWD, "/", error);
  // For "/srv/a" rest is "srv/a", then "a", then empty; for "/" the loop never runs.
  std::string_view rest = std::string_view(real).substr(1);
  while (place && !rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string name(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // The open runs before the assignment, so the parent's descriptor is still held while its
    // child is looked up.
    place = open_root_only_directory(place.get(), name.c_str(), error);
  }
  return place;
}

bool only_root_may_change_place(const std::string &path, int &error) {
  return static_cast<bool>(open_root_only_place(path, error));
}

}  // namespace runtime
