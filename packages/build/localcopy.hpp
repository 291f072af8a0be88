// The copy of a local recipe (packages/branch/branch.hpp) that its build
// uses: LOCAL_DIR/NAME/ copied, directories and regular files with their
// permission bits, into a private work directory ROOTDIR/local.XXXXXX/NAME/
// (runtime/privatedir.hpp), where the sources are downloaded too. The work
// directory goes with the copy, so a build never writes into LOCAL_DIR.
//
// The check that only root may change the recipe and the copy are one
// walk (packages/trust/localrecipe.hpp): each file is copied from the
// descriptor its check was made on, so the copy is the recipe that passed,
// whatever is renamed in LOCAL_DIR meanwhile. A recipe that does not pass
// is said ("Refusing NAME: the local recipe LOCAL_DIR/NAME may be changed
// by others than root.") and nothing of it is kept.
//
// It is not guarded against signals: an interrupt during the build stops
// the command and the run goes on, as for any recipe. A copy that fails
// ends the program through the I/O failure report.
#pragma once

#include <optional>
#include <string>

#include "runtime/privatedir.hpp"

namespace packages {

class RecipeCopy {
public:
  RecipeCopy(const std::string &ROOTDIR, const std::string &LOCAL_DIR, const std::string &NAME);

  // Whether the recipe passed and was copied.
  bool made() const { return work_.has_value(); }
  // The copy's package directory, ending with "/".
  const std::string &PATH() const { return PATH_; }

private:
  std::optional<runtime::PrivateDirectory> work_;
  std::string PATH_;
};

}  // namespace packages
