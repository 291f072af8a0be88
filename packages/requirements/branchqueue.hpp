// The build queue of packages of the local copy's branch: each recipe is
// found by name in the branch (packages/branch/branch.hpp) and its .info
// read whole for its REQUIRES; or every recipe of the branch at once, each
// .info read once, for the commands that look at what needs a package.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packages/branch/branch.hpp"
#include "packages/requirements/queue.hpp"

namespace packages {

// The recipe of NAME for the queue: its category, the words of its
// REQUIRES and its VERSION; nothing when the branch has no package NAME
// (a local recipe counts, packages/branch/branch.hpp). A missing or
// unreadable .info ends the program through the I/O failure report.
std::optional<Recipe> branch_recipe(const Branch &branch, const std::string &NAME);

// The build queue of roots from the recipes of branch.
Queue branch_queue(const Branch &branch, const std::vector<std::string> &roots);

// The recipe of every package of branch (Branch::every_package). A missing
// or unreadable .info ends the program through the I/O failure report.
RequirementTable branch_requirement_table(const Branch &branch);

}  // namespace packages
