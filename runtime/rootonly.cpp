#include "runtime/rootonly.hpp"

#include <cerrno>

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

}  // namespace runtime
