// FINDPKG: the search of the local copy ROOTDIR/V/CATEGORY/PACKAGE/ (and
// of the local recipes after it) for package directories whose names
// contain a term, and for the install commands the hand-over to the
// install walk (packages/build/installpkg.hpp).
#pragma once

#include <string>

#include "packages/build/installpkg.hpp"

namespace packages {

// Lists the package directories whose names contain PKG ("*" and "?" in it
// act as wildcards), numbered, and the count; with INSTALL and at least one
// match, goes on to the install walk. True when every package the walk
// handled went without failure (a refused source, a failed download,
// verification, build or install); answering anything but "y" is no
// failure.
bool FINDPKG(PackageRun &run, const std::string &PKG, bool INSTALL);

}  // namespace packages
