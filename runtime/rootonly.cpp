#include "runtime/rootonly.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace runtime {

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

bool only_root_may_change_place(const std::string &path, int &error) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) {
    error = errno;
    return false;
  }
  // The place first, then each directory above it: "/a/b/c", "/a/b", "/a", "/".
  std::string place = real;
  for (;;) {
    struct stat st;
    if (::lstat(place.c_str(), &st) != 0) {
      error = errno;
      return false;
    }
    error = 0;
    if (!only_root_may_change(st))
      return false;
    if (place == "/")
      return true;
    std::size_t slash = place.rfind('/');
    place.erase(slash == 0 ? 1 : slash);
  }
}

}  // namespace runtime
