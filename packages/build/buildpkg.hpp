// BUILDPKG: everything that happens to one package directory once its
// recipe is trusted: its README, the question, the download and
// verification of its sources, the build (with its saved options, its log:
// packages/build/buildlog.hpp), the clean-up and the install of the
// package file the build wrote.
#pragma once

#include <string>
#include <vector>

#include "packages/build/installpkg.hpp"
#include "packages/build/outcome.hpp"

namespace packages {

// The package to build.
struct BuildRecipe {
  std::string PATH;                  // its directory, ending with "/"
  std::string NAME;
  std::string CATEGORY;
  std::vector<std::string> options;  // VAR=VALUE each, for its build's environment
};

// Shows the README of the package directory, asks unless run.FORCE, and on
// "y" downloads and verifies its sources, builds it in run.TEMPDIR
// (confined: packages/build/buildstep.hpp, with the work directory
// run.ROOTDIR read-only), cleans up and installs the package file the
// build wrote. The build's environment gets the options, and
// MAKEFLAGS=-jJOBS when JOBS is set and MAKEFLAGS is neither in the
// program's environment nor among the options; they take the place of the
// program's variables of those names. When the build fails and its log
// was written, "Build log: PATH" follows the failure line, on standard
// error. Once installed, the package file goes into the package
// repository of the run, when there is one (packages/repository). How the
// package ended.
Outcome BUILDPKG(PackageRun &run, const BuildRecipe &recipe);

}  // namespace packages
