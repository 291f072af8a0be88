// The places the package repository lives in (REPOSITORY_DIR and the
// signing home) are root's only: the directory and every directory above
// it may be changed by root alone (runtime/rootonly.hpp). A missing place
// is made, its missing parents too (mode 0755), each only inside a place
// of that kind.
#pragma once

#include <string>
#include <sys/types.h>

namespace packages {

struct RootPlace {
  enum class State { ready, refused, failed };
  State state = State::ready;
  std::string fault;  // with failed: "PATH: REASON"
};

// Checks the directory path, making it with mode when it is missing.
RootPlace root_place(const std::string &path, mode_t mode);

// "Refusing WHAT: it may be changed by others than root."
std::string place_refusal(const std::string &what);

}  // namespace packages
