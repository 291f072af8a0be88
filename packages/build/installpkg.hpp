// INSTALLPKG, the install walk over the matches of a search term, and
// install_match, the one path by which every command builds a package.
//
// Each gives true when every package it handled went without failure (a
// refused recipe or source, a failed download, verification, build or
// install); answering anything but "y" is no failure.
#pragma once

#include <string>

#include "packages/trust/trust.hpp"

namespace packages {

// What the package builds of one run share.
struct PackageRun {
  std::string ROOTDIR;  // the work directory
  std::string V;        // the release: the local copy is ROOTDIR/V
  std::string TEMPDIR;  // the build area
  bool FORCE = false;   // build without asking
  BranchProof proof{};  // how the local copy is proven, found at the first match
};

// Walks the matches of PKG in the order of the search, announcing each
// with its category, and builds and installs each in turn.
bool INSTALLPKG(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
                const std::string &TEMPDIR, bool FORCE);

// Prints the heading line "# NAME (DIR)", checks the recipe against the
// branch's signed list (or its signed archive) and refuses it when it does
// not match, then builds and installs the package directory
// ROOTDIR/V/DIR/NAME/ as BUILDPKG does.
bool install_match(PackageRun &run, const std::string &DIR, const std::string &NAME);

}  // namespace packages
