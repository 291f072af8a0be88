/*
 * Hands each match to the visitor as it is found, first from the branch's categories and then from
 * the local recipes.
 */
#include "packages/branch/matchwalk.hpp"

#include <set>

#include "packages/branch/branch.hpp"
#include "runtime/dirsearch.hpp"
#include "runtime/namematch.hpp"

namespace packages {

void walk_matches(const std::string &ROOTDIR, const std::string &V, const std::string &LOCAL_DIR,
                  const std::string &PKG, const MatchVisitor &visit) {
  // Read before the branch is walked, because both loops use this one set: the first passes over
  // its names and the second visits them.
  std::set<std::string> local = local_recipe_names(LOCAL_DIR);
  std::string PATTERN1 = ROOTDIR + "/" + V + "/*";
  runtime::DirSearch categories(PATTERN1);
  std::string DIR;
  std::string package;
  while (categories.next(DIR)) {
    std::string PATTERN2 = ROOTDIR + "/" + V + "/" + DIR + "/*" + PKG + "*";
    runtime::DirSearch matches(PATTERN2);
    while (matches.next(package)) {
      if (!local.contains(package))
        visit(DIR, package);
    }
  }
  std::string PATTERN = "*" + PKG + "*";
  for (const std::string &NAME : local) {
    if (runtime::name_matches(PATTERN, NAME))
      visit(std::string(local_category), NAME);
  }
}

}  // namespace packages
