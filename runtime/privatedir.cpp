#include "runtime/privatedir.hpp"

#include <cerrno>
#include <cstdio>
#include <ftw.h>
#include <stdlib.h>
#include <vector>

#include "runtime/iofailure.hpp"

namespace runtime {

namespace {

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  // A file that cannot be removed is left; so is, then, the directory.
  (void)std::remove(path);
  return 0;
}

// Depth first, links not followed: only what lies inside is removed. What
// cannot be removed stays behind, private to root; nothing is lost by it.
void remove_tree(const std::string &path) {
  (void)::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

PrivateDirectory::PrivateDirectory(const std::string &parent, const std::string &stem,
                                   Guarded guarded) {
  if (guarded == Guarded::yes)
    guard_.emplace();
  std::string pattern = parent + "/" + stem + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr)
    io_failure(errno);
  path_ = name.data();
  if (guard_)
    guard_->guard([this] { remove_tree(path_); });
}

PrivateDirectory::~PrivateDirectory() { remove_tree(path_); }

}  // namespace runtime
