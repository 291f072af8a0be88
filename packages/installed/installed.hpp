// The package database: what is installed, by the entries of the database
// directory (/var/log/packages on Slackware).
//
// Each regular file there is named after one installed package,
// NAME-VERSION-ARCH-BUILD (packages/installed/pkgname.hpp); other entries, and names
// that are no package name, are passed over. pkgkiln counts as its own the
// packages whose build ends in its tag "sb" or in "_SBo", the tag the
// repository's recipes use by default.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/installed/pkgname.hpp"

namespace packages {

class PackageDatabase {
public:
  // Reads the directory once. A missing directory is an empty database;
  // any other failure to read it ends the program through the I/O failure
  // report.
  explicit PackageDatabase(const std::string &directory);

  // The installed package of that name, or nullptr. Should two entries
  // give the same name, the first in byte order of the entry names counts.
  const PackageName *find(const std::string &NAME) const;

  // Every installed package, by name in byte order.
  const std::map<std::string, PackageName> &packages() const { return packages_; }

  // The entries that give the name NAME, in byte order: one for a package
  // installed once, two or more for one installed twice (which removepkg
  // and upgradepkg leave so when an install was cut short).
  std::vector<std::string> entries_of(const std::string &NAME) const;

private:
  std::map<std::string, PackageName> packages_;
  std::map<std::string, std::vector<std::string>> entries_;
};

// VERSION-BUILD of an installed package, as the commands show it.
std::string installed_as(const PackageName &package);

// Whether the package was built with the tag "sb" or "_SBo".
bool is_repository_build(const PackageName &package);

// The build number of a build field: its leading digits (maybe none).
std::string build_number(std::string_view build);

// Whether two build numbers are the same number (leading zeros aside).
bool same_build_number(std::string_view a, std::string_view b);

// The N of the first line of a SlackBuild that reads BUILD=${BUILD:-N}
// (N one or more digits; blanks may follow); nothing when no line does.
std::optional<std::string> slackbuild_build_number(std::string_view content);

}  // namespace packages
