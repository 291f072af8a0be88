// INSTALLPKG, the install walk over the matches of a search term, and
// install_match, the one path by which every command builds a package.
//
// install_match says how the package ended (packages/build/outcome.hpp);
// INSTALLPKG gives true when every package it handled went without failure
// (a refused recipe, source or options, a failed download, verification,
// build or install); answering anything but "y" is no failure.
#pragma once

#include <string>

#include "packages/build/outcome.hpp"
#include "packages/trust/recipeproof.hpp"

namespace packages {

// What the settings give the builds.
struct BuildSettings {
  std::string LOCAL_DIR;    // the local recipes; empty: none
  std::string OPTIONS_DIR;  // the saved build options; empty: none
  std::string LOG_DIR;      // where the build logs go; empty: no logs
  std::string JOBS;         // builds get MAKEFLAGS=-jJOBS; empty: not that
};

// What the package builds of one run share.
struct PackageRun {
  std::string ROOTDIR;  // the work directory
  std::string V;        // the release: the local copy is ROOTDIR/V
  std::string TEMPDIR;  // the build area
  bool FORCE = false;   // build without asking
  std::string fingerprint;  // the repository key's, which the keyring must hold
  BranchProof proof{};  // how the local copy is proven, found at the first match
  BuildSettings settings{};
};

// Walks the matches of PKG in the order of the search (local recipes
// last), announcing each with its category, and builds and installs each
// in turn.
bool INSTALLPKG(PackageRun &run, const std::string &PKG);

// Prints the heading line "# NAME (DIR)" and, when options are saved for
// NAME (packages/build/options.hpp), "Options: VAR=VALUE ..."; checks the
// recipe and refuses it when it does not pass: a recipe of the branch
// against its signed list (or its signed archive), a local recipe (DIR
// "local") for whether only root may change it. Then builds and installs
// the package directory ROOTDIR/V/DIR/NAME/, or a copy of the local
// recipe (packages/build/localcopy.hpp), as BUILDPKG does.
Outcome install_match(PackageRun &run, const std::string &DIR, const std::string &NAME);

}  // namespace packages
