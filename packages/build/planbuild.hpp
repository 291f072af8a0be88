// The builds of a build plan (packages/requirements/plan.hpp): the one
// question, then each package to build in queue order through
// install_match. The builds stop at the first package that fails, so
// nothing that needs it is built after it.
#pragma once

#include "packages/build/installpkg.hpp"
#include "packages/requirements/plan.hpp"

namespace packages {

// Asks "Build and install M packages? (y|n)" with the prompt ">" (only the
// answer "y" is yes; the end of input is no: then an empty line, and true).
// On yes, begins the downloads ahead of the builds (packages/build/
// planahead.hpp) and builds and installs each package of plan to build, in
// order, through install_match. At the first that fails it says "Stopped
// at NAME; not built: A B C." (or "Stopped at NAME." when none was left),
// and the downloads ahead still running are ended. Then an empty line and
// the summary of the builds (packages/build/summary.hpp); true when none
// failed.
bool install_plan(PackageRun &run, const Plan &plan);

}  // namespace packages
