// The page info shows for one package of the branch, before its README:
//   NAME (CATEGORY)
//   Description: SHORT DESCRIPTION      (only when its slack-desc is signed)
//   Version: VERSION[ build N]          (N from BUILD=${BUILD:-N} of the SlackBuild)
//   Homepage: URL                       (or none)
//   Sources: URL URL                    (for this machine, as the build takes them; or none)
//   Requires: A B                       (REQUIRES as written, %README% kept; or none)
//   Required by: X Y                    (the packages whose REQUIRES name it; or none)
//   Installed: VERSION-BUILD[ (outdated)]   (or no)
// "(outdated)" as outdated would count it: a build of the repository's tags
// that the branch has in another version or build.
#pragma once

#include <string>
#include <vector>

#include "packages/branch/branch.hpp"
#include "packages/discovery/descriptions.hpp"
#include "packages/installed/installed.hpp"
#include "packages/requirements/queue.hpp"

namespace packages {

struct InfoSources {
  const Branch &branch;
  const RequirementTable &table;      // every recipe of the branch
  const PackageDatabase &database;
  Descriptions &descriptions;
};

// The lines of the page of package NAME in CATEGORY. The .info and the
// SlackBuild are read whole; a failure ends the program through the I/O
// failure report.
std::vector<std::string> info_page(InfoSources &from, const std::string &CATEGORY,
                                   const std::string &NAME);

}  // namespace packages
