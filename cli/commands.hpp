// The command front end: the start-up steps in their fixed order, the
// choice of the command, and the synchronisation of the local copy.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The run's values, set once during start-up and then only read.
struct RunValues {
  std::string V;        // the selected release
  std::string HOME;     // the home directory, taken whole
  std::string ROOTDIR;  // HOME + "/.pkgkiln", the work directory
  std::string TEMPDIR;  // ROOTDIR + "/" + a random number, the build area
};

// Runs pkgkiln with its arguments (args[0] is the first argument after the
// program name) and gives the exit status.
int run_pkgkiln(const std::vector<std::string> &args);

// The sync command: mirrors the branch of release V into ROOTDIR, fetches
// the repository's key when the keyring is missing, and verifies the
// branch. True when all went well.
bool sync_branch(const RunValues &run);

}  // namespace cli
