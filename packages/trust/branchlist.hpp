// The signed checksum list of a branch as a whole: CHECKSUMS.md5 at the
// top of the branch directory, with its detached signature
// CHECKSUMS.md5.asc, checked with gpgv against the repository's keyring
// (packages/trust/repositorykey.hpp). Whether the branch has one at all,
// the time its signature was made, and the list read once it verifies and
// is no older copy (packages/trust/signingtime.hpp).
//
// A branch without a signed list is 14.0, or one whose CHECKSUMS.md5.asc
// is missing or holds no PGP signature block; its recipes are proven one by
// one against their signed archives (packages/trust/recipeproof.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "packages/trust/signedlist.hpp"

namespace packages {

// The branch whose CHECKSUMS.md5.asc is no signature at all.
inline constexpr std::string_view unsigned_release = "14.0";

// Whether the branch directory of release V has a signed checksum list to
// check: not 14.0, and a CHECKSUMS.md5.asc that holds a PGP signature
// block.
bool has_signed_list(const std::string &branch, const std::string &V);

// When the list of the branch directory is there and its signature, by the
// keyring of ROOTDIR, is good: the time the signature was made. Meanwhile,
// on a thread of its own, meanwhile is given the list's text (which counts
// only once the signature is found good).
std::optional<std::int64_t>
list_signed_at(const std::string &ROOTDIR, const std::string &branch,
               const std::function<void(const std::string &)> &meanwhile);

// The kept signing time of the branch V, for every branch that has a
// signed list.
std::optional<std::int64_t> kept_time_of(const std::string &ROOTDIR, const std::string &V);

// The signed checksum list of the branch ROOTDIR/V (its files named
// file_name, as read_checksum_list reads them), read, when the branch has
// one, its signature is good (one gpgv) and it was signed no earlier than
// the list sync last verified; nothing for a branch without a signed list,
// or whose list does not verify or is an older copy. The keyring is taken
// as it is: sync and the commands that build check it against the pin.
std::optional<ChecksumList> verified_checksum_list(const std::string &ROOTDIR,
                                                   const std::string &V,
                                                   std::string_view file_name);

// Whether the local copy ROOTDIR/V is one a sync verified: it is there,
// and either the time of its signed list is kept (which a sync does only
// once every file matched the list) or it has no signed list at all (a
// branch proven recipe by recipe, for which nothing is kept). Runs nothing.
bool has_verified_copy(const std::string &ROOTDIR, const std::string &V);

}  // namespace packages
