/*
 * Settles first how a branch can be proven, then whether one recipe of it passes. recipe_refusal
 * has find_proof fill the caller's BranchProof while its kind is unchecked, then compares the
 * package directory with the signed list or with the recipe's own signed archive. recipe_trusted
 * wraps it and prints the refusal. One BranchProof serves one ROOTDIR, V and fingerprint: later
 * calls reuse it without comparing those arguments.
 */
#include "packages/trust/recipeproof.hpp"

#include <optional>
#include <vector>

#include "packages/branch/info.hpp"
#include "packages/branch/recipefiles.hpp"
#include "packages/trust/branchlist.hpp"
#include "packages/trust/recipearchive.hpp"
#include "packages/trust/repositorykey.hpp"
#include "packages/trust/signingtime.hpp"
#include "runtime/console.hpp"
#include "runtime/gnupg.hpp"
#include "runtime/linereader.hpp"

namespace packages {

namespace {

using runtime::console_line;

// The file names of the source archives the package's .info names for
// this machine: what a download leaves in the package directory.
SourceNames source_archives(const std::string &PATH, const std::string &NAME) {
  // Copies both strings, since the .info is read only when the function is called. Both recipe
  // checks call it only once NAME.info itself has matched and some file is left over, so its URLs
  // are not consulted before that.
  return [PATH, NAME] {
    Sources sources = read_sources(runtime::read_whole_file(PATH + NAME + ".info"), machine_name());
    std::vector<std::string> names;
    for (const std::string &URL : sources.urls)
      names.emplace_back(archive_name(URL));
    return names;
  };
}

// How the local copy of the branch ROOTDIR/V is proven, with the key whose
// fingerprint is fingerprint.
void find_proof(BranchProof &proof, const std::string &ROOTDIR, const std::string &V,
                const std::string &fingerprint) {
  std::string branch = ROOTDIR + "/" + V;
  // An early return that sets no other kind leaves this refusal in place. As it is no longer
  // unchecked, a failure too is found only once per proof.
  proof.kind = BranchProof::Kind::none;
  if (!keyring_holds_only(ROOTDIR, keyring_of(ROOTDIR), fingerprint))
    return;
  std::optional<std::int64_t> kept = kept_time_of(ROOTDIR, V);
  if (!has_signed_list(branch, V)) {
    // A kept time means a signed list was verified here before, so a list absent now leaves none
    // rather than falling back to the archives.
    if (!kept)
      proof.kind = BranchProof::Kind::signed_archives;
    return;
  }
  // Filled by the callback, but held apart from proof until the signature and the age have both
  // passed.
  ChecksumIndex list;
  std::optional<std::int64_t> signed_at =
      list_signed_at(ROOTDIR, branch, [&list](const std::string &text) {
        list = ChecksumIndex(read_checksum_list(text));
      });
  if (!signed_at)
    return;
  if (is_older_copy(*signed_at, kept)) {
    proof.kind = BranchProof::Kind::older_copy;
    proof.kept = *kept;
    return;
  }
  proof.list = std::move(list);
  proof.kind = BranchProof::Kind::signed_list;
}

// Whether the recipe DIR/NAME matches its signed archive in the category.
bool archive_proves(const std::string &ROOTDIR, const std::string &V, const std::string &DIR,
                    const std::string &NAME, const std::string &PATH) {
  std::string archive = ROOTDIR + "/" + V + "/" + DIR + "/" + NAME + ".tar.gz";
  std::string signature = archive + ".asc";
  // The order matters: the signature is checked before the archive is unpacked and compared, so
  // libarchive parses only a signed file.
  return is_plain_file(archive) && is_plain_file(signature) &&
         runtime::good_signature_time(ROOTDIR, keyring_of(ROOTDIR), signature, archive) &&
         recipe_matches_archive(archive, PATH, NAME, source_archives(PATH, NAME));
}

}  // namespace

std::string recipe_refusal(BranchProof &proof, const std::string &ROOTDIR, const std::string &V,
                           const std::string &fingerprint, const std::string &DIR,
                           const std::string &NAME) {
  if (proof.kind == BranchProof::Kind::unchecked)
    find_proof(proof, ROOTDIR, V, fingerprint);
  std::string PATH = ROOTDIR + "/" + V + "/" + DIR + "/" + NAME + "/";
  bool matches = false;
  switch (proof.kind) {
  case BranchProof::Kind::signed_list:
    matches = proof.list.recipe_matches(ROOTDIR + "/" + V, DIR, NAME, source_archives(PATH, NAME));
    break;
  case BranchProof::Kind::signed_archives:
    matches = archive_proves(ROOTDIR, V, DIR, NAME, PATH);
    break;
  case BranchProof::Kind::older_copy:
    return "Refusing " + NAME + ": the " + V + " branch is older than the copy verified on " +
           utc_time_text(proof.kept) + ".";
  // find_proof has replaced unchecked by now, so only none arrives here.
  case BranchProof::Kind::unchecked:
  case BranchProof::Kind::none:
    return "Refusing " + NAME + ": the " + V + " branch is not verified.";
  }
  if (!matches)
    return "Refusing " + NAME + ": its recipe does not match the signed checksum list.";
  return {};
}

bool recipe_trusted(BranchProof &proof, const std::string &ROOTDIR, const std::string &V,
                    const std::string &fingerprint, const std::string &DIR,
                    const std::string &NAME) {
  std::string refusal = recipe_refusal(proof, ROOTDIR, V, fingerprint, DIR, NAME);
  if (!refusal.empty())
    console_line(refusal);
  return refusal.empty();
}

}  // namespace packages
