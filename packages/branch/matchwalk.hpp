// The walk over the matches of a search term in the local copy: every
// category directory of ROOTDIR/V, and in each every package directory
// whose name matches "*" + PKG + "*", in the order the system lists them.
// The search and the install walk both go through here, so they see the
// same matches in the same order.
#pragma once

#include <functional>
#include <string>

namespace packages {

using MatchVisitor = std::function<void(const std::string &DIR, const std::string &NAME)>;

void walk_matches(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
                  const MatchVisitor &visit);

}  // namespace packages
