// The package repository of another machine, which this one installs from
// instead of building: served at PACKAGES_URL, signed by the key whose
// fingerprint is PACKAGES_KEY (cli/settings.hpp), in the form the build
// machine writes it (packages/repository/repository.hpp). What this
// machine keeps of it is in ROOTDIR/packages/ (mode 0700):
//   trustedkeys.gpg      its key alone, fetched from PACKAGES_URL/GPG-KEY
//                        and pinned to PACKAGES_KEY by the rule of the
//                        repository's key (packages/trust/repositorykey.hpp);
//                        never the branch's keyring
//   CHECKSUMS.md5, CHECKSUMS.md5.asc, PACKAGES.TXT
//                        its lists, as sync last verified them
//   PACKAGES_KEY.signed  the time that list was signed
//                        (packages/trust/signingtime.hpp)
//
// sync fetches the three lists into a private directory and puts them in
// the place of the kept ones only when the list's signature is good by
// that keyring, it was signed no earlier than the kept time, and
// PACKAGES.TXT has the MD5 the list gives for it. Whoever installs from
// the lists checks them so again before believing them.
//
// Every download is wget's, quiet, from an address under PACKAGES_URL, and
// follows no redirect (--max-redirect=0): what is taken comes from where
// PACKAGES_URL says, or it is not taken. (The key is fetched by the
// repository key's own fetch; as it must be the pinned one, from wherever
// it comes, nothing else can come with it.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/repository/packageslist.hpp"
#include "packages/trust/signedlist.hpp"

namespace packages {

// Where the package repository installed from is, and where its lists are
// kept.
struct ServerPlaces {
  std::string PACKAGES_URL;  // empty: none
  std::string PACKAGES_KEY;  // 40 hexadecimal digits in capitals
  std::string ROOTDIR;       // the work directory

  bool enabled() const { return !PACKAGES_URL.empty(); }
};

// ROOTDIR/packages.
std::string lists_directory(const std::string &ROOTDIR);

// The address of the file at path in the repository (CATEGORY/NAME/FILE,
// or a list's name): PACKAGES_URL and path, each byte of path but the
// letters, digits, "-", ".", "_", "~" and "/" written %XX.
std::string served_url(std::string_view PACKAGES_URL, std::string_view path);

// The command line that downloads url into file (replacing it): wget,
// quiet, no redirect followed.
std::string download_command(const std::string &url, const std::string &file);

// Whether a download command that gave status left something in file: it
// ended well, and file is a regular file that is not empty.
bool download_arrived(int status, const std::string &file);

// sync's step for the package repository: the key when the keyring does
// not hold it alone, with its own lines ("The keyring in ROOTDIR/packages
// does not hold the package repository's key alone; fetching the key
// again.", "Download of the package repository's key from URL failed.",
// "The key from URL is not the package repository's key."); then the lists
// fetched, checked and kept. Says "Package repository: N packages, signed
// on DATE." when all is well, otherwise one line: "The package
// repository's lists could not be fetched.", "The package repository's
// signature check failed.", "The package repository's list was signed on
// OLD, before the one verified on KEPT; refusing an older copy." or "The
// package repository's PACKAGES.TXT does not match its signed checksum
// list." (DATE, OLD and KEPT as packages/trust/signingtime.hpp writes a
// time); the lists kept before then stay as they were. True when all is
// well.
bool sync_package_lists(const ServerPlaces &places);

// The kept lists, once verified.
struct PackageLists {
  std::vector<PackageEntry> packages;  // PACKAGES.TXT's entries
  ChecksumIndex checksums;             // CHECKSUMS.md5 by path
};

// The kept lists when the keyring holds the pinned key alone, the list's
// signature is good, it is no older copy and PACKAGES.TXT matches it;
// nothing otherwise. Says nothing.
std::optional<PackageLists> verified_package_lists(const ServerPlaces &places);

}  // namespace packages
