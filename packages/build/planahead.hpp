// The downloads ahead of a plan's builds (packages/sources/ahead.hpp), for
// the packages to build in their order: the sources of each whose recipe
// passes the check its build makes (packages/build/installpkg.hpp:
// recipe_passes), made here without a word said. Any other package gets
// nothing ahead: its own turn says why it is refused. The thread that
// begins them is the one that must stop them (DownloadsAhead::stop).
#pragma once

#include <memory>
#include <vector>

#include "packages/branch/branch.hpp"
#include "packages/build/installpkg.hpp"
#include "packages/sources/ahead.hpp"

namespace packages {

// The downloads ahead of packages, begun; nothing when there is nothing to
// download ahead or the run has no source cache.
std::shared_ptr<DownloadsAhead> start_downloads_ahead(PackageRun &run,
                                                      const std::vector<BranchPackage> &packages);

}  // namespace packages
