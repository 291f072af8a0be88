// The walk over the matches of a search term in the local copy: every
// category directory of ROOTDIR/V, and in each every package directory
// whose name matches "*" + PKG + "*", in the order the system lists them;
// then the local recipes in LOCAL_DIR (packages/branch/branch.hpp) whose
// names match, in name order, with the category "local". A package of the
// branch that a local recipe takes the place of is passed over. The search
// and the install walk both go through here, so they see the same matches
// in the same order.
#pragma once

#include <functional>
#include <string>

namespace packages {

using MatchVisitor = std::function<void(const std::string &DIR, const std::string &NAME)>;

void walk_matches(const std::string &ROOTDIR, const std::string &V, const std::string &LOCAL_DIR,
                  const std::string &PKG, const MatchVisitor &visit);

}  // namespace packages
