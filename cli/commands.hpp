// The command front end: the start-up steps in their fixed order and the
// choice of the command, handed to its handler (cli/sync.hpp, cli/deps.hpp,
// cli/upgrade.hpp, cli/options.hpp, packages/build/findpkg.hpp). The
// commands that change the work directory take its run lock; those that
// change the installed packages take the machine lock too
// (runtime/lock.hpp).
#pragma once

#include <string>
#include <vector>

#include "cli/settings.hpp"
#include "packages/build/installpkg.hpp"

namespace cli {

// The run's values, set once during start-up and then only read.
struct RunValues {
  std::string V;        // the selected release
  std::string HOME;     // the home directory, taken whole
  std::string ROOTDIR;  // HOME + "/.pkgkiln", the work directory
  std::string TEMPDIR;  // ROOTDIR + "/" + a random number, the build area
  Settings settings;    // the settings file's (cli/settings.hpp)
};

// The package repository the settings install from, with the run's work
// directory.
packages::ServerPlaces server_places(const RunValues &run);

// What the builds of the run share, with FORCE for building without asking.
packages::PackageRun package_run(const RunValues &run, bool FORCE);

// Runs pkgkiln with its arguments (args[0] is the first argument after the
// program name) and gives the exit status.
int run_pkgkiln(const std::vector<std::string> &args);

}  // namespace cli
