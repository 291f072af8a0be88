// A private directory: made with mkdtemp(3) inside a given directory (mode
// 0700, a name no other process can have chosen), and removed with all it
// holds when the object goes. A guarded one is removed also when the
// program ends early while it lives: through the I/O failure report, or by
// a signal that ends a run (runtime/termination.hpp), which then ends it
// after the command it interrupted; GnuPG's home for one step is such a
// one. An unguarded one leaves the signals as they are, so that an
// interrupt stops only the command, as everywhere else; a build's copy of a
// local recipe, which lives through the build, is such a one.
#pragma once

#include <optional>
#include <string>

#include "runtime/termination.hpp"

namespace runtime {

class PrivateDirectory {
public:
  enum class Guarded { yes, no };

  // Makes parent + "/" + stem + six random characters; a failure ends the
  // program through the I/O failure report.
  PrivateDirectory(const std::string &parent, const std::string &stem,
                   Guarded guarded = Guarded::yes);
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory &) = delete;
  PrivateDirectory &operator=(const PrivateDirectory &) = delete;

  const std::string &path() const { return path_; }

private:
  // Made first: no signal ends the run before the directory is guarded.
  std::optional<LeftoverGuard> guard_;
  std::string path_;
};

}  // namespace runtime
