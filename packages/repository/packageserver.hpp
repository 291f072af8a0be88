// A package taken from the package repository installed from
// (packages/repository/packagelists.hpp) in place of its build, when it is
// exactly the one this machine's recipe would build.
//
// The package wanted is NAME of CATEGORY, the VERSION of its .info, the
// BUILD its SlackBuild gives (BUILD=${BUILD:-N}, as outdated reads it:
// packages/installed/installed.hpp) with the tag "sb", for the machine's
// ARCH or noarch, built with this machine's saved options for NAME. The
// verified PACKAGES.TXT must list NAME-VERSION-ARCH-BUILDsb.tgz (or the
// noarch one) at CATEGORY/NAME; the verified CHECKSUMS.md5 must give the
// MD5 of that file and of FILE.options, and the latter must be the MD5 of
// exactly the options_lines of this machine's options
// (packages/repository/repository.hpp), so that the file itself needs no
// download. Then the package is downloaded into a private directory of
// ROOTDIR (ROOTDIR/download.XXXXXX/FILE, which goes with it) and taken only
// when its MD5 is the one the list gives. Nothing is believed on
// PACKAGES.TXT's word alone.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "packages/repository/packagelists.hpp"
#include "runtime/privatedir.hpp"

namespace packages {

// The package a build of a recipe would make.
struct WantedPackage {
  std::string NAME;
  std::string CATEGORY;
  std::string VERSION;
  std::optional<std::string> BUILD;  // nothing: the SlackBuild gives none
  std::string ARCH;                  // the machine's, as uname -m gives it
  std::vector<std::string> options;  // VAR=VALUE each, as the build would get them
};

// What the lists hold of a wanted package.
struct PackageMatch {
  enum class Kind {
    found,          // FILE, with the MD5 the signed list gives for it
    no_build,       // the SlackBuild gives no BUILD
    not_listed,     // PACKAGES.TXT lists no such file
    not_signed,     // the signed list gives no MD5 for FILE or FILE.options
    other_options,  // FILE was built with other options
  };
  Kind kind = Kind::not_listed;
  std::string FILE = {};      // but with no_build and not_listed
  std::string LOCATION = {};  // CATEGORY/NAME, with FILE
  std::string md5 = {};       // with found
};

// The package of lists that wanted is, or why there is none.
PackageMatch match_package(const PackageLists &lists, const WantedPackage &wanted);

// The line said when the match is not found, ending "; building NAME.":
//   "NAME.SlackBuild gives no BUILD; building NAME."
//   "The package repository has no NAME VERSION-BUILDsb for ARCH; building NAME."
//   "The package repository's FILE is not in its signed checksum list; building NAME."
//   "The package repository's FILE was built with other options; building NAME."
std::string fallback_line(const PackageMatch &match, const WantedPackage &wanted);

// A package downloaded and checked, or why there is none.
struct ServedPackage {
  std::string FILE = {};
  std::string path = {};   // the file; empty when there is none
  std::string fault = {};  // then the line to say
  bool interrupted = false;  // the download was ended from the terminal
  // Where path lies; removed, with the file, when the last copy goes.
  std::shared_ptr<runtime::PrivateDirectory> directory = {};
};

class PackageServer {
public:
  explicit PackageServer(ServerPlaces places = {});

  bool enabled() const { return places_.enabled(); }

  // The package wanted, downloaded and checked. Otherwise the fault is a
  // line of fallback_line, "The package repository's lists are not
  // verified; building NAME.", "Download of FILE from the package
  // repository failed; building NAME." or "The package repository's FILE
  // does not match its checksum; building NAME."; after an interrupted
  // download it is "Download of FILE from the package repository was
  // interrupted." and nothing is to be built. The lists are verified once,
  // when first needed; builds beside others may ask at once.
  ServedPackage fetch(const WantedPackage &wanted) const;

private:
  const std::optional<PackageLists> &lists() const;

  ServerPlaces places_;
  mutable std::once_flag checked_;
  mutable std::optional<PackageLists> lists_;
};

}  // namespace packages
