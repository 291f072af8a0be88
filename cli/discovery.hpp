// The commands that say what the branch has: search by name and short
// description, info on one package, required-by (what needs a package).
// None of them runs anything or takes the run lock. Without a local copy
// of the branch each says so ("The V branch has no local copy yet; run
// pkgkiln sync first.", status 1). The repository's text they print is
// shown harmless (runtime/text.hpp: text_shown).
#pragma once

#include <string>
#include <vector>

#include "cli/commands.hpp"

namespace cli {

// Lists the packages whose name or short description holds every one of
// words, numbered, then "Found N matches.". The exit status (0).
int search_command(const RunValues &run, const std::vector<std::string> &words);

// Shows the page of package NAME and its README, with what the package
// database in PACKAGE_DB says is installed. The exit status.
int info_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME);

// Lists every package whose build queue contains NAME. The exit status.
int required_by_command(const RunValues &run, const std::string &PACKAGE_DB,
                        const std::string &NAME);

}  // namespace cli
