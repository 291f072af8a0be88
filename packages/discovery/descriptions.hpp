// The short descriptions of the packages of a branch, for the commands that
// show what a package is: each read from the package's slack-desc
// (packages/branch/slackdesc.hpp) and given only when that file is as the
// branch's signed checksum list says (packages/trust/signedfiles.hpp), so
// nothing but what the repository signed is shown or searched; a local
// recipe's only while root alone can change the recipe
// (packages/trust/localrecipe.hpp), as for its build.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packages/branch/branch.hpp"
#include "packages/trust/signedfiles.hpp"

namespace packages {

class Descriptions {
public:
  Descriptions(const Branch &branch, const std::string &ROOTDIR);

  // The short description of package NAME in CATEGORY; nothing when its
  // slack-desc is missing, is no regular file (a link is not followed),
  // has no description line, or is not the file the signed list gives.
  std::optional<std::string> of(const std::string &CATEGORY, const std::string &NAME);

  struct Described {
    BranchPackage package;
    std::optional<std::string> description;
  };

  // Every package of the branch (Branch::every_package) with its
  // description; the files are read side by side (runtime/jobs.hpp) while
  // the list's signature is checked.
  std::vector<Described> of_every_package();

private:
  // What one slack-desc gives before its check against the list.
  struct Read {
    std::optional<std::string> description;
    std::string md5;
  };
  Read read(const BranchPackage &package) const;
  bool is_signed(const BranchPackage &package, const Read &read);

  const Branch &branch_;
  SignedFiles signed_;
};

}  // namespace packages
