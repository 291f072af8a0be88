// The build step of one package: SBCMD, the command line that runs its
// SlackBuild, run confined (runtime/confine/confine.hpp).
//
// The build area TEMPDIR is made here (mode 0700), and in it the private
// home TEMPDIR/.home that covers the home directory during the build; the
// work directory ROOTDIR shows read-only, TEMPDIR writable. Afterwards the
// package files of NAME (packages/build/pkgfiles.hpp) that the build wrote into
// its home are moved into the real one; whatever else it left there goes
// with the build area when that is removed.
//
// With PKGKILN_UNCONFINED=1 in the environment SBCMD runs as every other
// command does (runtime/shell.hpp), and nothing else here happens.
//
// The build may be given extras (runtime/shell.hpp): variables of its own
// and a log of its output.
#pragma once

#include <string>

#include "runtime/shell.hpp"

namespace packages {

struct BuildPlaces {
  std::string ROOTDIR;  // the work directory
  std::string TEMPDIR;  // the build area, inside ROOTDIR
  std::string home;     // the home directory, OUTPUT of the build
};

struct BuildResult {
  bool ran = false;     // SBCMD ran
  int status = -1;      // its result as run_command gives it, when it ran
  std::string refusal;  // the line said when it could not be confined
  bool built() const { return ran && runtime::command_succeeded(status); }
};

// Runs the build of NAME with extras. Unless it is built, prints "Build of
// NAME failed.", or "Cannot confine the build of NAME: REASON." when the
// confinement could not be had and the build did not run.
BuildResult run_build(const std::string &SBCMD, const std::string &NAME, const BuildPlaces &places,
                      const runtime::CommandExtras &extras);

// The same without extras; true when SBCMD ended with status 0.
bool run_build(const std::string &SBCMD, const std::string &NAME, const BuildPlaces &places);

}  // namespace packages
