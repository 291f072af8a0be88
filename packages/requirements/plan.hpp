// A build plan: the packages of a build queue as deps, deps-install and
// upgrade show them, each marked to build or not (its builds:
// packages/build/planbuild.hpp).
//
// Shown as one line per package, numbered from 1,
//   N: NAME (CATEGORY)[ installed VERSION-BUILD]
// then "N packages, M to build." and, for each package whose REQUIRES names
// "%README%", "NAME names optional requirements in its README.".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packages/requirements/queue.hpp"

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

}  // namespace packages
