// The build step of one package: SBCMD, the command line that runs its
// SlackBuild, run confined (runtime/confine/confine.hpp).
//
// The build area TEMPDIR is made here (mode 0700), and in it the private
// home TEMPDIR/.home that covers the home directory during the build, both
// given to the build's root (the first of the limits' ids); the recipe
// directory PATH is made readable to it (read for all on its files, search
// and execute for all where the owner has them). In the build's view the
// work directory ROOTDIR is covered: only PATH shows in it, read-only, and
// TEMPDIR, writable. The private home is opened before the build; the
// package files of NAME (packages/build/pkgfiles.hpp) that the build wrote
// into it are then taken from it through that descriptor (regular files
// directly in it, whatever the build put in its place), given to root
// (owner 0:0, mode rw-r--r-- at most) and moved into the real home;
// whatever else it left there goes with the build area when that is
// removed, by root.
//
// With PKGKILN_UNCONFINED=1 in the environment SBCMD runs as every other
// command does (runtime/shell.hpp), and nothing else here happens.
//
// The build may be given extras (runtime/shell.hpp): variables of its own
// and a log of its output.
#pragma once

#include <string>

#include "runtime/confine/confine.hpp"
#include "runtime/shell.hpp"

namespace packages {

struct BuildPlaces {
  std::string ROOTDIR;  // the work directory
  std::string TEMPDIR;  // the build area, inside ROOTDIR
  std::string home;     // the home directory, OUTPUT of the build
  std::string PATH;     // the recipe directory, inside ROOTDIR
  runtime::BuildLimits limits{};  // the confinement's ids and limits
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
