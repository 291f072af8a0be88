// The package repository: every package pkgkiln builds, kept in
// REPOSITORY_DIR in Slackware's repository form, signed with a key of the
// build machine's own (packages/repository/signingkey.hpp), for other
// machines and the clients their administrators use (slapt-get,
// slackpkg+).
//
// REPOSITORY_DIR/CATEGORY/NAME/ holds the package file FILE
// (NAME-VERSION-ARCH-BUILD.tgz) and beside it FILE.txt (the NAME: lines of
// its slack-desc), FILE.md5 ("MD5  FILE"), FILE.asc (its detached,
// ASCII-armoured signature) and FILE.options (the saved options it was
// built with, one VAR=VALUE a line). At the top: PACKAGES.TXT and
// PACKAGES.TXT.gz, MANIFEST.bz2, ChangeLog.txt, GPG-KEY (the public key),
// and CHECKSUMS.md5 and CHECKSUMS.md5.gz with a signature each. The
// checksum list names what pkgkiln put there and vouches for: those files
// of each package that passed, and the lists; nothing else.
//
// Adding a package, or writing the lists anew, first stages every new file
// under a hidden temporary name (packages/repository/stagedfiles.hpp) and
// only then puts them in place, the signed lists last, and removes the
// builds replaced: a fault (a full disk) or an interrupt before that
// leaves the repository as it was. Each package is checked against its
// .md5 and .asc before it is listed; what was read and checked of a
// package whose files did not change is remembered in the work directory
// (ROOTDIR/repository.md5cache, ROOTDIR/repository.cache) and not done
// again.
//
// REPOSITORY_DIR must be a place only root can change, and every directory
// above it (it is made when missing); otherwise it is refused, once per
// run, and nothing is added to it.
#pragma once

#include <string>
#include <vector>

namespace packages {

struct RepositoryPlaces {
  std::string REPOSITORY_DIR;  // empty: no repository
  std::string SIGNING_HOME;    // the signing key's GnuPG home
  std::string ROOTDIR;         // the work directory: private GnuPG homes, the caches
};

// A package a build wrote and upgradepkg installed.
struct BuiltPackage {
  std::string path;                   // the package file, in the home directory
  std::string NAME;
  std::string CATEGORY;
  std::vector<std::string> required;  // the recipe's REQUIRES, %README% left out
  std::vector<std::string> options;   // VAR=VALUE each, as it was built with
};

// The FILE.options of a package built with options (VAR=VALUE each): one
// a line, each with its line end; empty for none.
std::string options_lines(const std::vector<std::string> &options);

class PackageRepository {
public:
  explicit PackageRepository(RepositoryPlaces places = {});

  // Whether there is a repository to keep packages in.
  bool enabled() const { return !places_.REPOSITORY_DIR.empty(); }

  // Moves the package into REPOSITORY_DIR/CATEGORY/NAME/, in place of the
  // builds of NAME there (in any category), with its four files, and
  // writes the lists anew with a ChangeLog entry (":  Added." or
  // ":  Upgraded."), saying "Added CATEGORY/NAME/FILE to the package
  // repository.". When that cannot be done it says "Could not add NAME to
  // the package repository: REASON" and the package stays where it is;
  // the repository is as it was. Nothing without a repository.
  void add(const BuiltPackage &package);

  // Writes the lists anew from the package files there, leaving out with
  // "Leaving out FILE: its checksum or signature does not match." each
  // that does not pass, then says "The package repository REPOSITORY_DIR
  // holds N packages; signed by FINGERPRINT.". True when every package
  // passed and the lists were written.
  bool rewrite();

private:
  // Whether the places can be used; says the refusal the first time.
  bool usable(const std::string &fault_prefix);

  RepositoryPlaces places_;
  bool refused_ = false;      // said once already
  std::string fingerprint_;   // the signing key's, once known
};

}  // namespace packages
