// Trust in the local copy of a branch.
//
// The repository's key is kept in the keyring ROOTDIR/trustedkeys.gpg, which
// must hold that one key, with the fingerprint pkgkiln was built to trust;
// it is checked against that fingerprint on every run that uses it. sync
// fetches the key when the keyring is missing or holds anything else. With
// it sync checks the branch's signed checksum list, CHECKSUMS.md5 with its
// signature CHECKSUMS.md5.asc, and every file the list names; and install
// checks each recipe against that list before anything of it is shown or
// run. A list signed before the one sync last verified is an older copy of
// the branch and is refused (packages/trust/signingtime.hpp). A branch
// without a signed list (14.0, or one whose CHECKSUMS.md5.asc is missing or
// holds no PGP signature) is proven recipe by recipe, each by its signed
// archive CATEGORY/NAME.tar.gz; a branch once verified by a signed list is
// not taken without one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "packages/trust/signedlist.hpp"

namespace packages {

inline constexpr std::string_view keyring_name = "trustedkeys.gpg";

// Makes sure the keyring of ROOTDIR holds exactly one primary key, whose
// fingerprint is fingerprint. A keyring that holds anything else is
// removed after "The keyring in ROOTDIR does not hold the repository key
// alone; fetching the key again."; then, as when it is missing, the key at
// key_url is downloaded with wget, imported with gpg, and kept only when it
// is that one key. When the download fails or gives nothing it says
// "Download of the key from URL failed.", when the key is another one "The
// key from URL is not the repository key."; in both cases nothing of it is
// kept, and it gives false.
bool have_repository_key(const std::string &ROOTDIR, const std::string &key_url,
                         const std::string &fingerprint);

// sync's check of the branch ROOTDIR/V after rsync (which ended well or
// not, as rsync_ended_well says): the list's signature and the time it was
// made, then the MD5 of every file it names. When that fails in any way,
// sync_again is called (it brings the whole branch anew, and says whether
// that ended well) and the check is made once more; only its result is
// told: one line per fault, or "Verified N files of the V branch." once the
// time of the list is kept. For a branch without a signed list (judged so
// only when rsync ended well, or for 14.0) it says so and checks nothing.
// True when nothing failed.
bool verify_branch(const std::string &ROOTDIR, const std::string &V, bool rsync_ended_well,
                   const std::function<bool()> &sync_again);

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

// How the local copy of a run's branch is proven: found at the run's first
// match, so that the keyring and the list's signature are checked once per
// run.
struct BranchProof {
  enum class Kind { unchecked, signed_list, signed_archives, older_copy, none };
  Kind kind = Kind::unchecked;
  ChecksumIndex list{};   // the signed list, with Kind::signed_list
  std::int64_t kept = 0;  // the kept signing time, with Kind::older_copy
};

// install's check of the match DIR/NAME of the branch ROOTDIR/V, with the
// key whose fingerprint is fingerprint: the branch's proof is found at the
// run's first match and kept in proof; then the recipe is checked against
// the list, or against its signed archive. Says "Refusing NAME: ..." and
// gives false when it does not pass.
bool recipe_trusted(BranchProof &proof, const std::string &ROOTDIR, const std::string &V,
                    const std::string &fingerprint, const std::string &DIR,
                    const std::string &NAME);

// The same check saying nothing: the line recipe_trusted would say, or
// empty when the recipe passes.
std::string recipe_refusal(BranchProof &proof, const std::string &ROOTDIR, const std::string &V,
                           const std::string &fingerprint, const std::string &DIR,
                           const std::string &NAME);

}  // namespace packages
