// PACKAGES.TXT, the list of a package repository as Slackware's own
// tools write it and its clients (slapt-get, slackpkg+) read it:
//
//   PACKAGES.TXT;  DATE
//   (an empty line)
//   PACKAGE NAME:  FILE
//   PACKAGE LOCATION:  ./CATEGORY/NAME
//   PACKAGE SIZE (compressed):  N K
//   PACKAGE SIZE (uncompressed):  N K
//   PACKAGE REQUIRED:  A,B
//   PACKAGE CONFLICTS:  
//   PACKAGE SUGGESTS:  
//   PACKAGE DESCRIPTION:
//   NAME: ... (the package's slack-desc lines)
//   (an empty line)
//
// for each package, two spaces after each colon. Sizes are in KiB, rounded
// up. The reader takes back what a writer of this form wrote, for the
// entries a later list keeps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

struct PackageEntry {
  std::string FILE;                          // NAME-VERSION-ARCH-BUILD.tgz
  std::string LOCATION;                      // CATEGORY/NAME, without "./"
  std::uint64_t compressed = 0;              // bytes of the package file
  std::uint64_t uncompressed = 0;            // bytes of its tar stream
  std::vector<std::string> required;         // package names
  std::vector<std::string> description;      // the NAME: lines of its slack-desc
};

// bytes as the list gives a size: "N K", N the KiB rounded up.
std::string kib_text(std::uint64_t bytes);

// The list of entries (in the order given) made on DATE.
std::string packages_txt(std::string_view DATE, const std::vector<PackageEntry> &entries);

// The entries of a list, as far as text holds them whole: each from its
// "PACKAGE NAME:" line on, with its location and requirements (the sizes
// and the description are left at their defaults: the package files say
// those again).
std::vector<PackageEntry> read_packages_txt(std::string_view text);

}  // namespace packages
