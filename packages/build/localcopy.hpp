// The copy of a local recipe (packages/branch/branch.hpp) that its build
// uses: LOCAL_DIR/NAME/ copied, directories and regular files with their
// modes, into a private work directory ROOTDIR/local.XXXXXX/NAME/
// (runtime/privatedir.hpp), where the sources are downloaded too. The
// work directory goes with the copy, so a build never writes into
// LOCAL_DIR. It is not guarded against signals: an interrupt during the
// build stops the command and the run goes on, as for any recipe. A copy that fails ends the program through the I/O failure
// report.
#pragma once

#include <string>

#include "runtime/privatedir.hpp"

namespace packages {

class RecipeCopy {
public:
  RecipeCopy(const std::string &ROOTDIR, const std::string &LOCAL_DIR, const std::string &NAME);

  // The copy's package directory, ending with "/".
  const std::string &PATH() const { return PATH_; }

private:
  runtime::PrivateDirectory work_;
  std::string PATH_;
};

}  // namespace packages
