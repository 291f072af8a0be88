// The options command: shows, saves and clears the build options of one
// package (packages/build/options.hpp).
//   pkgkiln options NAME                  "NAME: VAR=VALUE ..." or
//                                         "No options saved for NAME."
//   pkgkiln options NAME VAR=VALUE ...    saves them, then shows them
//   pkgkiln options NAME clear            removes them, then shows none
// NAME must be a package of the branch or a local recipe; what is saved
// for a package gone from the branch may still be shown and cleared.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.hpp"

namespace cli {

// args[0] is "options"; the exit status.
int options_command(const RunValues &run, const std::vector<std::string> &args);

}  // namespace cli
