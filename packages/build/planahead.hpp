// The downloads ahead of a plan's builds (packages/sources/ahead.hpp), for
// the packages to build in their order: the sources of each whose recipe
// is known good without a word said, a local recipe that only root may
// change, or a recipe of the branch whose .info is the one the signed list
// gives (the branch's proof is found here once for the run, as the first
// recipe check would find it). Any other package gets nothing ahead: its
// own turn says why it is refused, or downloads what it needs.
#pragma once

#include <memory>
#include <vector>

#include "packages/branch/branch.hpp"
#include "packages/build/installpkg.hpp"
#include "packages/sources/ahead.hpp"

namespace packages {

// The downloads ahead of packages, begun; nothing when there is nothing to
// download ahead or the run has no source cache.
std::unique_ptr<DownloadsAhead> start_downloads_ahead(PackageRun &run,
                                                      const std::vector<BranchPackage> &packages);

}  // namespace packages
