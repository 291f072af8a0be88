// install's check of a recipe of the local copy before anything of it is
// shown or run: with the repository's key (packages/trust/repositorykey.hpp)
// and the branch's signed checksum list (packages/trust/branchlist.hpp),
// checked once per run, the package directory must hold exactly the files
// the list gives for it, each with its MD5. On a branch without a signed
// list each recipe is proven by its signed archive CATEGORY/NAME.tar.gz
// instead (packages/trust/recipearchive.hpp); a branch once verified by a
// signed list is not taken without one.
#pragma once

#include <cstdint>
#include <string>

#include "packages/trust/signedlist.hpp"

namespace packages {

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
