// The reverse of the build queue: the packages of a branch whose build
// queue contains a given package NAME.
//
// They are found in the requirement table of the whole branch (every
// REQUIRES read once) by following REQUIRES backwards from NAME, not by a
// queue per package: a package's queue contains NAME exactly when NAME is
// reached from it along REQUIRES. A requirement loop among them, NAME
// included, is a fault, said as the queue says it, found in the queues of
// those packages alone (what else they require plays no part).
#pragma once

#include <string>
#include <vector>

#include "packages/installed/installed.hpp"
#include "packages/requirements/queue.hpp"

namespace packages {

struct Dependent {
  std::string name;
  std::string category;
  bool directly = false;  // its own REQUIRES names NAME
};

struct Dependents {
  std::vector<Dependent> packages;  // in byte order of the names
  std::string error;                // "Requirement loop: A -> B -> A."; packages empty then
};

// The packages of table whose queue contains NAME, NAME itself never
// among them. NAME need not be in table: what names it still needs it.
Dependents dependents_of(const RequirementTable &table, const std::string &NAME,
                         const std::string &V);

// Whether the recipe in table of a package installed by database names
// NAME in its REQUIRES: a package gone from the branch that what is
// installed still needs.
bool required_by_installed(const RequirementTable &table, const PackageDatabase &database,
                           const std::string &NAME);

}  // namespace packages
