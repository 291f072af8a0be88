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

// Shows the README of the package directory, asks unless run.FORCE, and on
// "y" downloads and verifies its sources (packages/sources/fetchsource.hpp:
// from the run's source cache when it holds them, into it when not; after
// waiting for its downloads ahead, run.ahead, when there are any), builds
// it in run.TEMPDIR
// (confined: packages/build/buildstep.hpp, with the work directory
// run.ROOTDIR read-only), cleans up and installs the package file the
// build wrote. The build's environment gets the options, and
// MAKEFLAGS=-jJOBS when JOBS is set and MAKEFLAGS is neither in the
// program's environment nor among the options; they take the place of the
// program's variables of those names; with NICE the build runs at that
// niceness, from 10 up in the idle I/O class too. When the build fails and
// its log was written, "Build log: PATH" follows the failure line, on
// standard error. How the package ended.
//
// After the README come the users and groups the recipe needs that the
// system lacks (packages/build/neededaccounts.hpp), unless a plan settled
// them: said, then asked "Create them? (y|n)" and, on "y", made once the
// package is to be installed (one that cannot be made refuses it); with
// FORCE only said, followed by "Not created: run them first, or use
// install.". A package whose users or groups its plan could not make is
// refused after its README. Once installed, the package file goes into the
// package repository of the run, when there is one (packages/repository).
//
// With a package repository to install from (run.server), the package its
// build would make is first looked for there once its users and groups
// are settled (packages/repository/packageserver.hpp): when it is there,
// downloaded and checked, "Installing FILE from the package repository."
// and upgradepkg take the place of the download, the build and the
// clean-up (installed_from_repository; it does not go into the run's own
// package repository, having been built elsewhere); otherwise the line
// saying why, and the package is built as ever.
Outcome BUILDPKG(const PackageRun &run, const BuildRecipe &recipe);

// The same in slot (packages/build/installpkg.hpp). Beside others nothing
// is shown or asked and the log, written from before the downloads on,
// holds the README, the downloads' output and the lines said of the
// sources too (the lines of a source that failed also come on the
// console); a log is then left in slot.log for any failure rather than
// said. A build beside others whose downloads ahead were ended before its
// sources arrived (an interrupt, packages/sources/ahead.hpp) downloads
// nothing itself: it ends failed at download, as interrupted.
Outcome BUILDPKG(const PackageRun &run, const BuildRecipe &recipe, BuildSlot &slot);

}  // namespace packages
