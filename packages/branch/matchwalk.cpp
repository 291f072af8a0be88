#include "packages/branch/matchwalk.hpp"

#include <set>

#include "packages/branch/branch.hpp"
#include "runtime/dirsearch.hpp"
#include "runtime/namematch.hpp"

namespace packages {

namespace {

// The names of the local recipes, in name order: LOCAL_DIR is listed once.
std::set<std::string> local_recipes(const std::string &LOCAL_DIR) {
  std::set<std::string> names;
  if (LOCAL_DIR.empty())
    return names;
  runtime::DirSearch recipes(LOCAL_DIR + "/*");
  std::string NAME;
  while (recipes.next(NAME)) {
    if (is_package_name(NAME))
      names.insert(NAME);
  }
  return names;
}

}  // namespace

void walk_matches(const std::string &ROOTDIR, const std::string &V, const std::string &LOCAL_DIR,
                  const std::string &PKG, const MatchVisitor &visit) {
  std::set<std::string> local = local_recipes(LOCAL_DIR);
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
