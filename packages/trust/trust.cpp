#include "packages/trust/trust.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "packages/branch/info.hpp"
#include "packages/branch/recipefiles.hpp"
#include "packages/trust/md5cache.hpp"
#include "packages/trust/recipearchive.hpp"
#include "packages/trust/signedlist.hpp"
#include "packages/trust/signingtime.hpp"
#include "runtime/console.hpp"
#include "runtime/gnupg.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/linereader.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/shell.hpp"
#include "runtime/jobs.hpp"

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

std::string md5_cache_of(const std::string &ROOTDIR, const std::string &V) {
  return ROOTDIR + "/" + V + ".md5cache";
}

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

// When the branch's list is there and its signature good: the time the
// signature was made. Meanwhile, on a thread of its own, meanwhile is given
// the list's text (which counts only once the signature is found good).
std::optional<std::int64_t>
list_signed_at(const std::string &ROOTDIR, const std::string &branch,
               const std::function<void(const std::string &)> &meanwhile) {
  std::string list = branch + "/" + std::string(list_name);
  std::string signature = branch + "/" + std::string(signature_name);
  if (!is_plain_file(list) || !is_plain_file(signature))
    return std::nullopt;
  std::string text = runtime::read_whole_file(list);
  std::optional<std::int64_t> signed_at;
  runtime::run_alongside([&] { meanwhile(text); }, [&] {
    signed_at = runtime::good_signature_time(ROOTDIR, keyring_of(ROOTDIR), signature, list);
  });
  return signed_at;
}

// The time kept for the branch, for every branch that has a signed list.
std::optional<std::int64_t> kept_time_of(const std::string &ROOTDIR, const std::string &V) {
  return V == unsigned_release ? std::nullopt : kept_signing_time(ROOTDIR, V);
}

// Whether gpg listed exactly one primary key, with fingerprint.
bool only_the_key(const std::optional<std::vector<std::string>> &fingerprints,
                  const std::string &fingerprint) {
  return fingerprints && fingerprints->size() == 1 && (*fingerprints)[0] == fingerprint;
}

// Whether the keyring of ROOTDIR is there and holds exactly one primary
// key, with fingerprint.
bool keyring_holds_the_key(const std::string &ROOTDIR, const std::string &fingerprint) {
  std::string keyring = keyring_of(ROOTDIR);
  if (!exists(keyring))
    return false;
  runtime::PrivateDirectory home(ROOTDIR, "gnupg.");
  return only_the_key(runtime::primary_fingerprints(home.path(), keyring), fingerprint);
}

// Whether path is a regular file with something in it.
bool has_content(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Downloads the key at key_url and makes it the keyring of ROOTDIR when it
// is the one key with fingerprint; says why not otherwise.
bool fetch_repository_key(const std::string &ROOTDIR, const std::string &key_url,
                          const std::string &fingerprint) {
  runtime::PrivateDirectory home(ROOTDIR, "gnupg.");
  std::string key = home.path() + "/GPG-KEY";
  std::string imported = home.path() + "/" + std::string(keyring_name);
  bool fetched = runtime::command_succeeded(runtime::run_command(
      std::string(KEYWGETBIN) + runtime::shell_word(key) + " " + runtime::shell_word(key_url)));
  if (!fetched || !has_content(key)) {
    console_line("Download of the key from " + key_url + " failed.");
    return false;
  }
  // The key is imported in the private home and moves into ROOTDIR only
  // once it is known to be the pinned one: no other key is ever in the
  // keyring pkgkiln trusts, not even for a moment.
  runtime::import_keys(home.path(), imported, key);
  if (!only_the_key(runtime::primary_fingerprints(home.path(), imported), fingerprint)) {
    console_line("The key from " + key_url + " is not the repository key.");
    return false;
  }
  if (::rename(imported.c_str(), keyring_of(ROOTDIR).c_str()) != 0)
    runtime::io_failure(errno);
  return true;
}

// What sync's check of a branch found.
struct BranchCheck {
  enum class Outcome { verified, unsigned_branch, bad_signature, older_copy, files_differ };
  Outcome outcome = Outcome::bad_signature;
  std::int64_t signed_at = 0;           // with verified and older_copy
  std::optional<std::int64_t> kept;     // the kept signing time, if any
  std::vector<std::string> faults;      // with files_differ
  std::size_t checked = 0;              // with verified

  bool passed() const {
    return outcome == Outcome::verified || outcome == Outcome::unsigned_branch;
  }
};

// The MD5 cache of a branch, read from its file by the first pass that
// needs it.
struct BranchCache {
  std::string file;
  std::optional<Md5Cache> cache{};

  Md5Cache &get() {
    if (!cache)
      cache = Md5Cache::read(file);
    return *cache;
  }
};

// Checks the branch ROOTDIR/V and says nothing.
BranchCheck check_branch(const std::string &ROOTDIR, const std::string &V, bool rsync_ended_well,
                         BranchCache &cache) {
  std::string branch = ROOTDIR + "/" + V;
  BranchCheck check;
  check.kept = kept_time_of(ROOTDIR, V);
  // A branch once verified by its signed list is not taken without one:
  // recipe by recipe, an old signed archive proves itself as well as a new.
  bool judged_unsigned = V == unsigned_release || (rsync_ended_well && !has_signed_list(branch, V));
  if (judged_unsigned && !check.kept) {
    check.outcome = BranchCheck::Outcome::unsigned_branch;
    return check;
  }
  auto check_files = [&](const std::string &text) {
    ChecksumList list;
    runtime::run_alongside([&] { list = read_checksum_list(text); }, [&] { (void)cache.get(); });
    check.checked = check_listed_files(branch, list, cache.get(), [&check](const std::string &line) {
      check.faults.push_back(line);
    });
  };
  std::optional<std::int64_t> signed_at = list_signed_at(ROOTDIR, branch, check_files);
  if (!signed_at)
    return check;
  check.signed_at = *signed_at;
  if (check.kept && *signed_at < *check.kept) {
    check.outcome = BranchCheck::Outcome::older_copy;
    return check;
  }
  check.outcome = check.faults.empty() ? BranchCheck::Outcome::verified
                                       : BranchCheck::Outcome::files_differ;
  return check;
}

// Tells what check found; keeps the list's time when it verified.
bool report_branch(const std::string &ROOTDIR, const std::string &V, const BranchCheck &check) {
  switch (check.outcome) {
  case BranchCheck::Outcome::unsigned_branch:
    console_line("The " + V + " branch has no signed checksum list; recipes are checked one by one.");
    return true;
  case BranchCheck::Outcome::bad_signature:
    console_line("Signature check of the " + V + " branch failed.");
    return false;
  case BranchCheck::Outcome::older_copy:
    console_line("The checksum list of the " + V + " branch was signed on " +
                 utc_time_text(check.signed_at) + ", before the one verified on " +
                 utc_time_text(*check.kept) + "; refusing an older copy.");
    return false;
  case BranchCheck::Outcome::files_differ:
    for (const std::string &line : check.faults)
      console_line(line);
    return false;
  case BranchCheck::Outcome::verified:
    break;
  }
  if (!check.kept || check.signed_at > *check.kept)
    keep_signing_time(ROOTDIR, V, check.signed_at);
  console_line("Verified " + std::to_string(check.checked) + " files of the " + V + " branch.");
  return true;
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

// How the local copy of the branch ROOTDIR/V is proven, with the key whose
// fingerprint is fingerprint.
void find_proof(BranchProof &proof, const std::string &ROOTDIR, const std::string &V,
                const std::string &fingerprint) {
  std::string branch = ROOTDIR + "/" + V;
  proof.kind = BranchProof::Kind::none;
  if (!keyring_holds_the_key(ROOTDIR, fingerprint))
    return;
  std::optional<std::int64_t> kept = kept_time_of(ROOTDIR, V);
  if (!has_signed_list(branch, V)) {
    if (!kept)
      proof.kind = BranchProof::Kind::signed_archives;
    return;
  }
  ChecksumIndex list;
  std::optional<std::int64_t> signed_at =
      list_signed_at(ROOTDIR, branch, [&list](const std::string &text) {
        list = ChecksumIndex(read_checksum_list(text));
      });
  if (!signed_at)
    return;
  if (kept && *signed_at < *kept) {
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
  return is_plain_file(archive) && is_plain_file(signature) &&
         runtime::good_signature_time(ROOTDIR, keyring_of(ROOTDIR), signature, archive) &&
         recipe_matches_archive(archive, PATH, NAME, source_archives(PATH, NAME));
}

}  // namespace

bool have_repository_key(const std::string &ROOTDIR, const std::string &key_url,
                         const std::string &fingerprint) {
  std::string keyring = keyring_of(ROOTDIR);
  if (exists(keyring)) {
    if (keyring_holds_the_key(ROOTDIR, fingerprint))
      return true;
    console_line("The keyring in " + ROOTDIR +
                 " does not hold the repository key alone; fetching the key again.");
    if (std::remove(keyring.c_str()) != 0)
      runtime::io_failure(errno);
  }
  return fetch_repository_key(ROOTDIR, key_url, fingerprint);
}

bool verify_branch(const std::string &ROOTDIR, const std::string &V, bool rsync_ended_well,
                   const std::function<bool()> &sync_again) {
  BranchCache cache{md5_cache_of(ROOTDIR, V)};
  BranchCheck check = check_branch(ROOTDIR, V, rsync_ended_well, cache);
  if (!check.passed())
    check = check_branch(ROOTDIR, V, sync_again(), cache);
  // The cache only spares work: when it cannot be written, the next run
  // hashes what it lacks.
  if (cache.cache)
    (void)cache.cache->write(cache.file);
  return report_branch(ROOTDIR, V, check);
}

std::optional<ChecksumList> verified_checksum_list(const std::string &ROOTDIR,
                                                   const std::string &V,
                                                   std::string_view file_name) {
  std::string branch = ROOTDIR + "/" + V;
  if (!has_signed_list(branch, V))
    return std::nullopt;
  ChecksumList list;
  std::optional<std::int64_t> signed_at =
      list_signed_at(ROOTDIR, branch, [&](const std::string &text) {
        list = read_checksum_list(text, file_name);
      });
  // A list signed before the one sync last verified is an older copy: it
  // proves nothing, here as at install.
  std::optional<std::int64_t> kept = kept_time_of(ROOTDIR, V);
  if (!signed_at || (kept && *signed_at < *kept))
    return std::nullopt;
  return list;
}

bool has_verified_copy(const std::string &ROOTDIR, const std::string &V) {
  std::string branch = ROOTDIR + "/" + V;
  struct stat st;
  if (::stat(branch.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  return kept_time_of(ROOTDIR, V) || !has_signed_list(branch, V);
}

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
