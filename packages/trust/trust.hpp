// Trust in the local copy of a branch.
//
// The repository's key is kept in the keyring ROOTDIR/trustedkeys.gpg; sync
// fetches it when the keyring is missing and keeps it only when it is the
// one key whose fingerprint pkgkiln was built to trust. With it sync checks
// the branch's signed checksum list, CHECKSUMS.md5 with its signature
// CHECKSUMS.md5.asc, and every file the list names; and install checks each
// recipe against that list before anything of it is shown or run. A branch
// without a signed list (14.0, or one whose CHECKSUMS.md5.asc is missing or
// holds no PGP signature) is proven recipe by recipe, each by its signed
// archive CATEGORY/NAME.tar.gz.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "packages/trust/signedlist.hpp"

namespace packages {

inline constexpr std::string_view keyring_name = "trustedkeys.gpg";

// Makes sure the keyring of ROOTDIR is there: when it is missing, downloads
// the key at key_url with wget, imports it with gpg and keeps it only when
// it holds exactly one primary key, whose fingerprint is fingerprint.
// Otherwise removes what it made, says "The key from URL is not the
// repository key." and gives false.
bool have_repository_key(const std::string &ROOTDIR, const std::string &key_url,
                         const std::string &fingerprint);

// sync's check of the branch ROOTDIR/V after rsync (which ended well or
// not, as rsync_ended_well says): the list's signature, then the MD5 of
// every file it names, one line per fault; "Verified N files of the V
// branch." when all is well. For a branch without a signed list (judged so
// only when rsync ended well, or for 14.0) it says so and checks nothing.
// True when nothing failed.
bool verify_branch(const std::string &ROOTDIR, const std::string &V, bool rsync_ended_well);

// The signed checksum list of the branch ROOTDIR/V (its files named
// file_name, as read_checksum_list reads them), read, when the branch has
// one and its signature is good (one gpgv); nothing for a branch without a
// signed list, or whose list does not verify.
std::optional<ChecksumList> verified_checksum_list(const std::string &ROOTDIR,
                                                   const std::string &V,
                                                   std::string_view file_name);

// How the local copy of a run's branch is proven: found at the run's first
// match, so that the list's signature is checked once per run.
struct BranchProof {
  enum class Kind { unchecked, signed_list, signed_archives, none };
  Kind kind = Kind::unchecked;
  ChecksumIndex list{};  // the signed list, with Kind::signed_list
};

// install's check of the match DIR/NAME of the branch ROOTDIR/V: the
// branch's proof is found at the run's first match and kept in proof; then
// the recipe is checked against the list, or against its signed archive.
// Says "Refusing NAME: ..." and gives false when it does not pass.
bool recipe_trusted(BranchProof &proof, const std::string &ROOTDIR, const std::string &V,
                    const std::string &DIR, const std::string &NAME);

}  // namespace packages
