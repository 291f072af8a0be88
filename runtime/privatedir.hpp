// A private directory: made with mkdtemp(3) inside a given directory (mode
// 0700, a name no other process can have chosen), and removed with all it
// holds when the object goes, and also when the program ends early while it
// lives: through the I/O failure report, or by a signal that ends a run
// (runtime/termination.hpp). GnuPG's home for one step lives in one.
#pragma once

#include <string>

#include "runtime/termination.hpp"

namespace runtime {

class PrivateDirectory {
public:
  // Makes parent + "/" + stem + six random characters; a failure ends the
  // program through the I/O failure report.
  PrivateDirectory(const std::string &parent, const std::string &stem);
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory &) = delete;
  PrivateDirectory &operator=(const PrivateDirectory &) = delete;

  const std::string &path() const { return path_; }

private:
  LeftoverGuard guard_;  // made first: no signal ends the run before the directory is guarded
  std::string path_;
};

}  // namespace runtime
