// The commands on installed packages: outdated says which packages built
// from the repository the branch has newer (or otherwise different),
// upgrade rebuilds them in the order of their requirements.
#pragma once

#include <string>

#include "cli/commands.hpp"

namespace cli {

// Lists the packages of the package database in PACKAGE_DB that differ
// from the branch, and those gone from it. The exit status.
int outdated_command(const RunValues &run, const std::string &PACKAGE_DB);

// Builds the queue of every outdated package with its requirements that
// are not installed, asks once, and builds it. The exit status.
int upgrade_command(const RunValues &run, const std::string &PACKAGE_DB);

}  // namespace cli
