// The commands on installed packages: outdated says which packages built
// from the repository the branch has newer (or otherwise different),
// upgrade rebuilds them in the order of their requirements, and
// rebuild-dependents rebuilds those that need a package. Held packages are
// left out and named ("Left out, held: A B."); a package whose queue has a
// fault is left out and said ("Leaving out NAME: FAULT"), and the rest
// goes on, the status then 1.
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

// Builds the queue of every installed package of the repository's tags
// whose branch queue contains NAME (held ones left out), with their
// requirements that are not installed, asks once, and builds it as
// upgrade does. NAME itself is not rebuilt. NAME may be a package gone
// from the branch that an installed package's recipe still requires: it
// stays as it is installed. The exit status.
int rebuild_dependents_command(const RunValues &run, const std::string &PACKAGE_DB,
                               const std::string &NAME);

}  // namespace cli
