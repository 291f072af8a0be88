// Which installed packages built from the repository the branch has in
// another version or build.
//
// Only packages of the repository's tags count (is_repository_build). Each
// is compared with the branch's package of the same name: its .info
// VERSION, and the build number of its SlackBuild's first line
// BUILD=${BUILD:-N} (without such a line only the version counts). Any
// difference makes it outdated, a lower version too. One .info and one
// SlackBuild are read per package counted, nothing else of the branch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packages/branch/branch.hpp"
#include "packages/installed/installed.hpp"

namespace packages {

struct Comparison {
  PackageName installed;
  std::optional<std::string> category;  // nothing: not in the branch
  std::string version;                  // the branch's VERSION
  std::optional<std::string> build;     // the branch's build number
  bool outdated = false;
};

// installed against the branch's package of the same name, whatever its tag.
Comparison compare_with_recipe(const PackageName &installed, const Branch &branch);

// Every package of the repository's tags in database, in name order.
std::vector<Comparison> compare_with_branch(const PackageDatabase &database, const Branch &branch);

// The line outdated shows for a comparison; empty for one up to date:
//   NAME: installed VERSION-BUILD, branch VERSION-N
//   NAME: installed VERSION-BUILD, not in the V branch
std::string comparison_line(const Comparison &comparison, const std::string &V);

}  // namespace packages
