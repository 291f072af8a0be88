// The builds of a build plan (packages/requirements/plan.hpp): the users
// and groups its packages need, the one question, then the packages to
// build through install_match, one after another in queue order or, with
// BUILD_JOBS above 1, up to that many at once (packages/build/schedule.hpp).
// Without KEEP_GOING the builds stop at the first package that fails, so
// nothing that needs it is built after it; with it only what needs the
// failed package is left out.
#pragma once

#include "packages/build/installpkg.hpp"
#include "packages/requirements/plan.hpp"

namespace packages {

// Says the users and groups the packages to build need that the system
// lacks (of recipes that pass their check; packages/build/neededaccounts.hpp)
// and asks "Create them? (y|n)"; then asks "Build and install M packages?
// (y|n)" with the prompt ">" (only the answer "y" is yes; the end of input
// is no: then an empty line, and true). On yes, makes the users and groups
// when that was answered "y" (a package whose cannot be made is refused),
// and builds and installs each package of plan to build:
//  - with BUILD_JOBS 1, in order, through install_match, as install does;
//  - above it, up to BUILD_JOBS at once, each once every package to build
//    that its queue holds is installed, in a build area of its own, its
//    README, downloads and output in its build log only; "Started NAME
//    VERSION." when it starts and its summary line when it is done, then
//    for a failure with a log "Build log: PATH" on standard error;
//    upgradepkg runs for one package at a time. The program ignores an
//    interrupt until the last build has ended; an interrupt that ends a
//    command of a build stops the builds.
// Before the first build the downloads ahead of the builds begin
// (packages/build/planahead.hpp), on this thread, which ends them once
// the last build has ended; every build waits only for its own sources.
// After a failure the downloads that neither a running build nor a package
// that may still start needs are ended; beside others, an interrupt ends
// every one of them, also one that came while no command of the builds
// ran (a build that waits for its sources then ends as interrupted).
// When the builds stop (at the first failure without KEEP_GOING, or at an
// interrupt) no other starts, those running end, and it says "Stopped at
// NAME; not built: A B C." (or "Stopped at NAME." when none was left).
// With KEEP_GOING a package that needs a failed one is "not built (needs
// FAILED)". Then an empty line and the summary of the builds
// (packages/build/summary.hpp); true when none failed.
bool install_plan(PackageRun &run, const Plan &plan);

}  // namespace packages
