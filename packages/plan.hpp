// A build plan: the packages of a build queue as deps, deps-install and
// upgrade show them, the one question, and the builds in queue order.
//
// Shown as one line per package, numbered from 1,
//   N: NAME (CATEGORY)[ installed VERSION-BUILD]
// then "N packages, M to build." and, for each package whose REQUIRES names
// "%README%", "NAME names optional requirements in its README.". The
// builds stop at the first package that fails, so nothing that needs it is
// built after it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packages/packages.hpp"
#include "packages/queue.hpp"

namespace packages {

struct PlanEntry {
  QueueEntry package;
  std::optional<std::string> installed;  // VERSION-BUILD when installed
  bool to_build = false;
};

using Plan = std::vector<PlanEntry>;

// The number of packages of plan to build.
std::size_t to_build(const Plan &plan);

void print_plan(const Plan &plan);

// Asks "Build and install M packages? (y|n)" with the prompt ">" (only the
// answer "y" is yes; the end of input is no). On yes, builds and installs
// each package of plan to build, in order, through install_match. At the
// first that fails it says "Stopped at NAME; not built: A B C." (or
// "Stopped at NAME." when none was left) and gives false; otherwise it
// ends with an empty line and gives true.
bool install_plan(PackageRun &run, const Plan &plan);

}  // namespace packages
