// The remove command: takes an installed package built from this
// repository off the machine with removepkg, when nothing installed needs
// it, and then, when asked, the requirements that were there only for it
// (packages/requirements/orphans.hpp).
#pragma once

#include <string>

#include "cli/commands.hpp"

namespace cli {

// Removes NAME, installed by the package database in PACKAGE_DB, and its
// orphans, asking for each step. The exit status.
int remove_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME);

}  // namespace cli
