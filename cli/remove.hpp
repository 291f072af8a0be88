// The remove command: takes an installed package built from this
// repository off the machine with removepkg, when nothing installed needs
// it, and then, when asked, the requirements that were there only for it
// (packages/requirements/orphans.hpp). What needs it is known only from a
// local copy of the branch that a sync verified, and only for a name the
// package database holds once: otherwise nothing is removed. A removal
// ends well only when removepkg did and the database entry is gone.
#pragma once

#include <string>

#include "cli/commands.hpp"

namespace cli {

// Removes NAME, installed by the package database in PACKAGE_DB, and its
// orphans, asking for each step. The exit status.
int remove_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME);

}  // namespace cli
