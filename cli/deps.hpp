// The requirement commands: deps shows the build queue of one package,
// deps-install builds and installs what of it is needed, in order.
#pragma once

#include <string>

#include "cli/commands.hpp"

namespace cli {

// Shows the queue of NAME with what is installed by the package database
// in PACKAGE_DB; with INSTALL asks once and builds every package of it
// that is not installed, and NAME itself. The exit status.
int deps_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME,
                 bool INSTALL);

}  // namespace cli
