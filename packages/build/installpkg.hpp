// INSTALLPKG, the install walk over the matches of a search term, and
// install_match, the one path by which every command builds a package.
//
// install_match says how the package ended (packages/build/outcome.hpp);
// INSTALLPKG gives true when every package it handled went without failure
// (a refused recipe, source or options, a failed download, verification,
// build or install); answering anything but "y" is no failure.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "packages/build/neededaccounts.hpp"
#include "packages/build/outcome.hpp"
#include "packages/repository/packageserver.hpp"
#include "packages/repository/repository.hpp"
#include "packages/sources/cache.hpp"
#include "packages/sources/sourcesettings.hpp"
#include "packages/trust/recipeproof.hpp"
#include "runtime/confine/confine.hpp"

namespace packages {

class DownloadsAhead;

// What the settings give the builds.
struct BuildSettings {
  std::string LOCAL_DIR;    // the local recipes; empty: none
  std::string OPTIONS_DIR;  // the saved build options; empty: none
  std::string LOG_DIR;      // where the build logs go; empty: no logs
  std::string JOBS;         // builds get MAKEFLAGS=-jJOBS; empty: not that

  // The confined builds' ids and limits.
  runtime::BuildLimits build_limits{};
  // How the builds of a plan go (packages/build/planbuild.hpp):
  unsigned BUILD_JOBS = 1;  // how many build at once
  bool KEEP_GOING = false;  // a failure stops only what needs the failed package
  int NICE = 0;             // every build's niceness; from 10 up also the idle I/O class
  std::string REPOSITORY_DIR;  // where built packages are kept; empty: nowhere
  std::string SIGNING_HOME;    // the GnuPG home of the package repository's key
  // The source cache, the source archive, the downloads ahead.
  SourceSettings sources{};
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
  AccountsDone accounts{};  // the users and groups a plan settled for its packages
  // The package repository the installed packages go into (made from
  // settings.REPOSITORY_DIR), shared by the run's builds; it says a refusal
  // once per run. Builds beside others add to it with installs held.
  std::shared_ptr<PackageRepository> repository{};
  // The source cache (made from settings.sources.SOURCE_DIR), opened at
  // its first use, shared by the run's builds.
  std::shared_ptr<SharedSourceCache> cache{};
  // The downloads ahead of a plan's builds while they may run (packages/
  // build/planahead.hpp), begun and stopped by the thread that runs the
  // plan; every build of the plan, beside others too, waits through them
  // for its own sources.
  std::shared_ptr<DownloadsAhead> ahead{};
  // The package repository installed from in place of a build, when the
  // settings name one (packages/repository/packageserver.hpp); shared by
  // the run's builds.
  std::shared_ptr<const PackageServer> server{};
};

// The package to build.
struct BuildRecipe {
  std::string PATH;                  // its directory, ending with "/"
  std::string NAME;
  std::string CATEGORY;
  std::vector<std::string> options;  // VAR=VALUE each, for its build's environment
};

class RecipeCopy;

// A package made ready for its build: its options read, its recipe checked
// and, for a local recipe, copied.
struct PreparedRecipe {
  std::optional<BuildRecipe> recipe;  // nothing: refused, and said so
  std::shared_ptr<RecipeCopy> copy;   // a local recipe's copy, which its build uses
};

// Where and how one build goes: in the run's build area, one after
// another, or beside others of a plan.
struct BuildSlot {
  std::string TEMPDIR;             // its build area
  // Beside others the README (readme, read beforehand), the downloads and
  // the build's output go to the build log only, and upgradepkg runs with
  // installs held and the console to itself.
  bool beside_others = false;
  std::string readme = {};
  std::mutex *installs = nullptr;
  // What the build leaves for its caller, beside others: the path of its
  // log when it failed and has one.
  std::string log = {};
  bool interrupted = false;  // a command of it was ended from the terminal
};

// The source cache of the run, opened (packages/sources/cache.hpp) at its
// first use, which says why when there is none; no cache when the run was
// given none.
const SourceCache &source_cache(const PackageRun &run);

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
// The same in slot.
Outcome install_match(PackageRun &run, const std::string &DIR, const std::string &NAME,
                      BuildSlot &slot);

// What install_match does before BUILDPKG, but the heading: the options,
// said when show_options and any are saved, the check of the recipe and
// the copy of a local one.
PreparedRecipe prepare_recipe(PackageRun &run, const std::string &DIR, const std::string &NAME,
                              bool show_options);

// The directory the recipe DIR/NAME is read from: a local recipe's own
// (LOCAL_DIR/NAME/), or ROOTDIR/V/DIR/NAME/; ending with "/".
std::string recipe_directory(const PackageRun &run, const std::string &DIR,
                             const std::string &NAME);

// The check of the recipe DIR/NAME before anything of it is used: a recipe
// of the branch against its signed list (or its signed archive), a local
// recipe (DIR "local") for whether only root may change it (its build
// checks it in the walk that copies it: packages/build/localcopy.hpp).
// Says the refusal and gives false when it does not pass.
bool recipe_checked(PackageRun &run, const std::string &DIR, const std::string &NAME);

// Whether the recipe DIR/NAME passes that check, saying nothing.
bool recipe_passes(PackageRun &run, const std::string &DIR, const std::string &NAME);

}  // namespace packages
