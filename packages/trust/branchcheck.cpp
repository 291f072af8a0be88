#include "packages/trust/branchcheck.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "packages/trust/branchlist.hpp"
#include "packages/trust/md5cache.hpp"
#include "packages/trust/signedlist.hpp"
#include "packages/trust/signingtime.hpp"
#include "runtime/console.hpp"
#include "runtime/jobs.hpp"

namespace packages {

namespace {

using runtime::console_line;

std::string md5_cache_of(const std::string &ROOTDIR, const std::string &V) {
  return ROOTDIR + "/" + V + ".md5cache";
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
  if (is_older_copy(*signed_at, check.kept)) {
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
    keep_signing_time(signing_time_file(ROOTDIR, V), check.signed_at);
  console_line("Verified " + std::to_string(check.checked) + " files of the " + V + " branch.");
  return true;
}

}  // namespace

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

}  // namespace packages
