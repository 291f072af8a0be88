#include "packages/branch/matchwalk.hpp"

#include "runtime/dirsearch.hpp"

namespace packages {

void walk_matches(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
                  const MatchVisitor &visit) {
  std::string PATTERN1 = ROOTDIR + "/" + V + "/*";
  runtime::DirSearch categories(PATTERN1);
  std::string DIR;
  std::string package;
  while (categories.next(DIR)) {
    std::string PATTERN2 = ROOTDIR + "/" + V + "/" + DIR + "/*" + PKG + "*";
    runtime::DirSearch matches(PATTERN2);
    while (matches.next(package))
      visit(DIR, package);
  }
}

}  // namespace packages
