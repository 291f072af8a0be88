// The build queue: what a package needs, by the REQUIRES of the recipes,
// in the order the packages must be built.
//
// Requirements are followed depth first in the order REQUIRES names them;
// each package comes after everything it requires, and once. Several roots
// are taken in the order given, each after what the earlier ones brought
// in. A REQUIRES word "%README%" names no package: it marks the package
// whose optional requirements its README describes. The queue is built
// without recursion, so a chain of any length is followed.
//
// The recipes come from a lookup function, so that the queue knows nothing
// of where they are kept.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

// The REQUIRES word that names no package but optional requirements in the
// README.
inline constexpr std::string_view readme_word = "%README%";

// What the queue needs of one recipe.
struct Recipe {
  std::string category;
  std::vector<std::string> requirements;  // the words of REQUIRES, as written
  std::string version = {};               // its VERSION
};

// The recipe of a package of the branch; nothing when it has none of that name.
using RecipeLookup = std::function<std::optional<Recipe>(const std::string &NAME)>;

// Every recipe of a branch, by name, read in one pass.
using RequirementTable = std::map<std::string, Recipe>;

// The lookup of the recipes of table (which must outlive it).
RecipeLookup table_lookup(const RequirementTable &table);

struct QueueEntry {
  std::string name;
  std::string category;
  bool readme_requirements = false;  // its REQUIRES holds "%README%"
  std::string version = {};          // the recipe's VERSION
  // Every package its own queue holds before it (what it requires,
  // followed through), in byte order of the names.
  std::vector<std::string> needs = {};
};

struct Queue {
  std::vector<QueueEntry> entries;  // dependencies first
  std::string error;                // the one line that says why there is no queue
};

// The queue of roots in the branch of release V. On a fault, entries is
// empty and error is one of:
//   No package NAME in the V branch.
//   REQUIRER requires NAME, which the V branch does not have.
//   Requirement loop: A -> B -> A.
Queue build_queue(const std::vector<std::string> &roots, const RecipeLookup &lookup,
                  const std::string &V);

// The words of a .info's REQUIRES, read as the .info reader reads values.
std::vector<std::string> requirements_of(std::string_view info);

// The recipe of category whose .info is info: its REQUIRES and VERSION.
Recipe recipe_of(const std::string &category, std::string_view info);

}  // namespace packages
