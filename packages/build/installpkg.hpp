// INSTALLPKG, the install walk over the matches of a search term, and
// install_match, the one path by which every command builds a package.
//
// install_match says how the package ended (packages/build/outcome.hpp);
// INSTALLPKG gives true when every package it handled went without failure
// (a refused recipe, source or options, a failed download, verification,
// build or install); answering anything but "y" is no failure.
#pragma once

#include <optional>
#include <string>

#include "packages/build/outcome.hpp"
#include "packages/sources/cache.hpp"
#include "packages/sources/sourcesettings.hpp"
#include "packages/trust/trust.hpp"

namespace packages {

class DownloadsAhead;

// What the settings give the builds.
struct BuildSettings {
  std::string LOCAL_DIR;    // the local recipes; empty: none
  std::string OPTIONS_DIR;  // the saved build options; empty: none
  std::string LOG_DIR;      // where the build logs go; empty: no logs
  std::string JOBS;         // builds get MAKEFLAGS=-jJOBS; empty: not that
  SourceSettings sources{}; // the source cache, the source archive, the downloads ahead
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
  std::optional<SourceCache> cache{};  // the source cache, once opened (source_cache)
  DownloadsAhead *ahead = nullptr;     // the downloads ahead of a plan's builds, while they may run
};

// The source cache of the run, opened (packages/sources/cache.hpp) at its
// first use, which says why when there is none.
const SourceCache &source_cache(PackageRun &run);

// The check of the recipe DIR/NAME before anything of it is used: a recipe
// of the branch against its signed list (or its signed archive), a local
// recipe (DIR "local") for whether only root may change it. Says the
// refusal and gives false when it does not pass.
bool recipe_checked(PackageRun &run, const std::string &DIR, const std::string &NAME);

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
