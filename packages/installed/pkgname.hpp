// The name of a Slackware package, as package files and the package
// database write it: NAME-VERSION-ARCH-BUILD.
//
// The last three "-"-separated fields are the version, the architecture and
// the build (its number and tag, as "1sb" or "2_SBo"); everything before
// them is the name, so "foo-bar-1.0-x86_64-1sb" is foo-bar, never foo. A
// text with fewer than four fields, or with any of the four empty, names no
// package.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace packages {

struct PackageName {
  std::string name;
  std::string version;
  std::string arch;
  std::string build;
};

std::optional<PackageName> split_package_name(std::string_view text);

// NAME-VERSION-ARCH-BUILD again: the text the package was split from.
std::string full_name(const PackageName &package);

}  // namespace packages
