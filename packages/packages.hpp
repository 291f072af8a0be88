// Package operations on the local copy: the search, the install walk over
// its matches, and the build and install of one package.
//
// The local copy is ROOTDIR/V/CATEGORY/PACKAGE/. Each procedure gives true
// when every package it handled went without failure (a refused source, a
// failed download, verification, build or install); answering anything but
// "y" is no failure.
#pragma once

#include <string>

#include "packages/signedlist.hpp"

namespace packages {

// Lists the package directories whose names contain PKG ("*" and "?" in it
// act as wildcards), numbered, and the count; with INSTALL and at least one
// match, goes on to the install walk.
bool FINDPKG(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
             bool INSTALL, const std::string &TEMPDIR, bool FORCE);

// Walks the same matches in the same order, announcing each with its
// category, and builds and installs each in turn.
bool INSTALLPKG(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
                const std::string &TEMPDIR, bool FORCE);

// What the package builds of one run share.
struct PackageRun {
  std::string ROOTDIR;  // the work directory
  std::string V;        // the release: the local copy is ROOTDIR/V
  std::string TEMPDIR;  // the build area
  bool FORCE = false;   // build without asking
  // How the local copy is proven (packages/trust.hpp): found at the run's
  // first match, so the list's signature is checked once per run.
  enum class Proof { unchecked, signed_list, signed_archives, none };
  Proof proof = Proof::unchecked;
  ChecksumIndex list{};  // the signed list, with Proof::signed_list
};

// The one path by which every command builds a package: prints the heading
// line "# NAME (DIR)", checks the recipe against the branch's signed list
// (or its signed archive) and refuses it when it does not match, then
// builds and installs the package directory ROOTDIR/V/DIR/NAME/ as
// BUILDPKG does.
bool install_match(PackageRun &run, const std::string &DIR, const std::string &NAME);

// Shows the README of the package directory PATH (ending with "/"), asks
// unless FORCE, and on "y" downloads and verifies its sources, builds it in
// TEMPDIR (confined: packages/buildstep.hpp, with the work directory
// ROOTDIR read-only), cleans up and installs the package file the build
// wrote.
bool BUILDPKG(const std::string &ROOTDIR, const std::string &PATH, const std::string &NAME,
              const std::string &TEMPDIR, bool FORCE);

}  // namespace packages
