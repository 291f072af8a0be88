#include "packages/trust/trust.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "packages/branch/info.hpp"
#include "packages/branch/recipefiles.hpp"
#include "packages/trust/recipearchive.hpp"
#include "packages/trust/signedlist.hpp"
#include "runtime/console.hpp"
#include "runtime/gnupg.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/linereader.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/shell.hpp"

namespace packages {

namespace {

constexpr std::string_view KEYWGETBIN = "wget -q -O ";
constexpr std::string_view list_name = "CHECKSUMS.md5";
constexpr std::string_view signature_name = "CHECKSUMS.md5.asc";
constexpr std::string_view signature_block = "-----BEGIN PGP SIGNATURE-----";
// The branch whose CHECKSUMS.md5.asc is no signature at all.
constexpr std::string_view unsigned_release = "14.0";

using runtime::console_line;

std::string keyring_of(const std::string &ROOTDIR) { return ROOTDIR + "/" + std::string(keyring_name); }

bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the branch directory has a signed checksum list to check: not
// 14.0, and a CHECKSUMS.md5.asc that holds a PGP signature block.
bool has_signed_list(const std::string &branch, const std::string &V) {
  std::string signature = branch + "/" + std::string(signature_name);
  return V != unsigned_release && is_plain_file(signature) &&
         runtime::read_whole_file(signature).find(signature_block) != std::string::npos;
}

// Whether the branch's list is there and its signature good.
bool list_verifies(const std::string &ROOTDIR, const std::string &branch) {
  std::string list = branch + "/" + std::string(list_name);
  std::string signature = branch + "/" + std::string(signature_name);
  return is_plain_file(list) && is_plain_file(signature) &&
         runtime::signature_verifies(ROOTDIR, keyring_of(ROOTDIR), signature, list);
}

// The file names of the source archives the package's .info names for
// this machine: what a download leaves in the package directory.
SourceNames source_archives(const std::string &PATH, const std::string &NAME) {
  return [PATH, NAME] {
    Sources sources = read_sources(runtime::read_whole_file(PATH + NAME + ".info"), machine_name());
    std::vector<std::string> names;
    for (const std::string &URL : sources.urls)
      names.emplace_back(archive_name(URL));
    return names;
  };
}

// The list of the branch (its files named file_name, or all), read, when
// its signature is good.
std::optional<ChecksumList> read_verified_list(const std::string &ROOTDIR, const std::string &branch,
                                               std::string_view file_name = {}) {
  if (!list_verifies(ROOTDIR, branch))
    return std::nullopt;
  return read_checksum_list(runtime::read_whole_file(branch + "/" + std::string(list_name)),
                            file_name);
}

// How the local copy of the branch ROOTDIR/V is proven.
void find_proof(BranchProof &proof, const std::string &ROOTDIR, const std::string &V) {
  std::string branch = ROOTDIR + "/" + V;
  if (!has_signed_list(branch, V)) {
    bool have_key = exists(keyring_of(ROOTDIR));
    proof.kind = have_key ? BranchProof::Kind::signed_archives : BranchProof::Kind::none;
  } else if (std::optional<ChecksumList> list = read_verified_list(ROOTDIR, branch)) {
    proof.list = ChecksumIndex(*list);
    proof.kind = BranchProof::Kind::signed_list;
  } else {
    proof.kind = BranchProof::Kind::none;
  }
}

// Whether the recipe DIR/NAME matches its signed archive in the category.
bool archive_proves(const std::string &ROOTDIR, const std::string &V, const std::string &DIR,
                    const std::string &NAME, const std::string &PATH) {
  std::string archive = ROOTDIR + "/" + V + "/" + DIR + "/" + NAME + ".tar.gz";
  std::string signature = archive + ".asc";
  return is_plain_file(archive) && is_plain_file(signature) &&
         runtime::signature_verifies(ROOTDIR, keyring_of(ROOTDIR), signature, archive) &&
         recipe_matches_archive(archive, PATH, NAME, source_archives(PATH, NAME));
}

}  // namespace

bool have_repository_key(const std::string &ROOTDIR, const std::string &key_url,
                         const std::string &fingerprint) {
  std::string keyring = keyring_of(ROOTDIR);
  if (exists(keyring))
    return true;
  runtime::PrivateDirectory home(ROOTDIR, "gnupg.");
  std::string key = home.path() + "/GPG-KEY";
  std::string imported = home.path() + "/" + std::string(keyring_name);
  // The key is imported in the private home and moves into ROOTDIR only
  // once it is known to be the pinned one: no other key is ever in the
  // keyring pkgkiln trusts, not even for a moment.
  bool fetched = runtime::command_succeeded(runtime::run_command(
      std::string(KEYWGETBIN) + runtime::shell_word(key) + " " + runtime::shell_word(key_url)));
  if (fetched) {
    runtime::import_keys(home.path(), imported, key);
    auto fingerprints = runtime::primary_fingerprints(home.path(), imported);
    if (fingerprints && fingerprints->size() == 1 && (*fingerprints)[0] == fingerprint) {
      if (::rename(imported.c_str(), keyring.c_str()) != 0)
        runtime::io_failure(errno);
      return true;
    }
  }
  console_line("The key from " + key_url + " is not the repository key.");
  return false;
}

bool verify_branch(const std::string &ROOTDIR, const std::string &V, bool rsync_ended_well) {
  std::string branch = ROOTDIR + "/" + V;
  bool judged_unsigned = V == unsigned_release || (rsync_ended_well && !has_signed_list(branch, V));
  if (judged_unsigned) {
    console_line("The " + V + " branch has no signed checksum list; recipes are checked one by one.");
    return true;
  }
  if (!list_verifies(ROOTDIR, branch)) {
    console_line("Signature check of the " + V + " branch failed.");
    return false;
  }
  ChecksumList list =
      read_checksum_list(runtime::read_whole_file(branch + "/" + std::string(list_name)));
  bool faults = false;
  std::size_t checked = check_listed_files(branch, list, [&faults](const std::string &line) {
    console_line(line);
    faults = true;
  });
  if (faults)
    return false;
  console_line("Verified " + std::to_string(checked) + " files of the " + V + " branch.");
  return true;
}

std::optional<ChecksumList> verified_checksum_list(const std::string &ROOTDIR,
                                                   const std::string &V,
                                                   std::string_view file_name) {
  std::string branch = ROOTDIR + "/" + V;
  if (!has_signed_list(branch, V))
    return std::nullopt;
  return read_verified_list(ROOTDIR, branch, file_name);
}

bool recipe_trusted(BranchProof &proof, const std::string &ROOTDIR, const std::string &V,
                    const std::string &DIR, const std::string &NAME) {
  if (proof.kind == BranchProof::Kind::unchecked)
    find_proof(proof, ROOTDIR, V);
  std::string PATH = ROOTDIR + "/" + V + "/" + DIR + "/" + NAME + "/";
  bool matches = false;
  switch (proof.kind) {
  case BranchProof::Kind::signed_list:
    matches = proof.list.recipe_matches(ROOTDIR + "/" + V, DIR, NAME, source_archives(PATH, NAME));
    break;
  case BranchProof::Kind::signed_archives:
    matches = archive_proves(ROOTDIR, V, DIR, NAME, PATH);
    break;
  case BranchProof::Kind::unchecked:
  case BranchProof::Kind::none:
    console_line("Refusing " + NAME + ": the " + V + " branch is not verified.");
    return false;
  }
  if (!matches)
    console_line("Refusing " + NAME + ": its recipe does not match the signed checksum list.");
  return matches;
}

}  // namespace packages
