/*
 * Checks that a directory is one only root can change, and makes it when it is missing. root_place
 * recurses upwards: the parent of a missing path is checked or made first, so a refusal or fault
 * further up comes back as it is and nothing is made below it.
 */
#include "packages/repository/rootplace.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "runtime/rootonly.hpp"

namespace packages {

namespace {

std::string parent_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

RootPlace failed(const std::string &path, int error) {
  return RootPlace{RootPlace::State::failed, path + ": " + std::strerror(error)};
}

}  // namespace

std::string place_refusal(const std::string &what) {
  return "Refusing " + what + ": it may be changed by others than root.";
}

RootPlace root_place(const std::string &path, mode_t mode) {
  int error = 0;
  if (runtime::only_root_may_change_place(path, error))
    return {};
  if (error == 0)
    return RootPlace{RootPlace::State::refused, {}};
  // Only a missing path is made; "/" ends the recursion, being its own parent.
  if (error != ENOENT || path == "/")
    return failed(path, error);
  RootPlace parent = root_place(parent_of(path), 0755);
  if (parent.state != RootPlace::State::ready)
    return parent;
  if (::mkdir(path.c_str(), mode) != 0)
    return failed(path, errno);
  // mkdir takes the umask off the mode: it is set as meant.
  if (::chmod(path.c_str(), mode) != 0)
    return failed(path, errno);
  return {};
}

}  // namespace packages
