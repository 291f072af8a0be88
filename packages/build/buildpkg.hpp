// BUILDPKG: everything that happens to one package directory of the local
// copy once its recipe is trusted: its README, the question, the download
// and verification of its sources, the build, the clean-up and the install
// of the package file the build wrote.
#pragma once

#include <string>

namespace packages {

// Shows the README of the package directory PATH (ending with "/"), asks
// unless FORCE, and on "y" downloads and verifies its sources, builds it in
// TEMPDIR (confined: packages/build/buildstep.hpp, with the work directory
// ROOTDIR read-only), cleans up and installs the package file the build
// wrote. True unless something of that failed; answering anything but "y"
// is no failure.
bool BUILDPKG(const std::string &ROOTDIR, const std::string &PATH, const std::string &NAME,
              const std::string &TEMPDIR, bool FORCE);

}  // namespace packages
