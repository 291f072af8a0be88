/*
 * Fills and prunes the source cache by what the recipes name. A fetch first reduces the queue of
 * the named package to checked recipes with their sources, then hands these to DownloadsAhead and
 * waits for one package after another, printing what came of each source. A refused recipe or a
 * failed download does not stop the others; it turns the exit status to 1. Both commands end early
 * when the cache is not usable.
 */
#include "cli/sources.hpp"

#include <optional>
#include <vector>

#include "packages/branch/branch.hpp"
#include "packages/branch/info.hpp"
#include "packages/build/installpkg.hpp"
#include "packages/installed/installed.hpp"
#include "packages/requirements/branchqueue.hpp"
#include "packages/sources/ahead.hpp"
#include "packages/sources/cleaning.hpp"
#include "runtime/console.hpp"
#include "runtime/linereader.hpp"

namespace cli {

namespace {

using packages::SourceResult;

// The packages of the queue to fetch for, each checked and with its
// sources; a refusal is said, and noted in refused.
std::vector<packages::AheadPackage> packages_to_fetch(packages::PackageRun &fetch_run,
                                                      const packages::Branch &branch,
                                                      const packages::Queue &queue,
                                                      const packages::PackageDatabase &database,
                                                      const std::string &NAME, bool &refused) {
  std::string ARCH = packages::machine_name();
  std::vector<packages::AheadPackage> fetched;
  for (const packages::QueueEntry &entry : queue.entries) {
    // An installed requirement needs no build and so no sources; NAME passes even when installed,
    // as it was asked for itself.
    if (database.find(entry.name) != nullptr && entry.name != NAME)
      continue;
    // Checked before its .info is read, so that nothing a refused recipe names gets downloaded.
    if (!packages::recipe_checked(fetch_run, entry.category, entry.name)) {
      refused = true;
      continue;
    }
    std::string info = runtime::read_whole_file(branch.directory(entry.category, entry.name) +
                                                entry.name + ".info");
    packages::PackageSources sources = packages::sources_of(entry.name, info, ARCH);
    if (!sources.refusal.empty()) {
      runtime::console_line(sources.refusal);
      refused = true;
      continue;
    }
    fetched.push_back(packages::AheadPackage{entry.name, std::move(sources.sources)});
  }
  return fetched;
}

}  // namespace

int fetch_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  packages::Queue queue = packages::branch_queue(branch, {NAME});
  if (!queue.error.empty()) {
    runtime::console_line(queue.error);
    return 1;
  }
  packages::PackageRun fetch_run = package_run(run, true);
  const packages::SourceCache &cache = packages::source_cache(fetch_run);
  if (!cache.usable())
    return 1;
  bool refused = false;
  std::vector<packages::AheadPackage> fetched = packages_to_fetch(
      fetch_run, branch, queue, packages::PackageDatabase(PACKAGE_DB), NAME, refused);
  // The names are copied first because fetched is moved into downloads below; they keep the queue
  // order for the report.
  std::vector<std::string> names;
  for (const packages::AheadPackage &package : fetched)
    names.push_back(package.NAME);
  packages::DownloadsAhead downloads(cache, run.settings.sources.SOURCE_ARCHIVE,
                                     std::move(fetched), run.settings.sources.DOWNLOAD_JOBS);
  std::size_t arrived = 0, there = 0, failed = 0;
  // Waiting in queue order keeps the lines in that order, even if a later package's downloads end
  // sooner. The counts are of sources: a package with one new and one cached tarball adds 1 to
  // arrived and 1 to there.
  for (const std::string &package : names) {
    for (const packages::SourceReport &source : downloads.wait_for(package).sources) {
      std::string heading = package + ": " + source.source.TARBALL;
      if (source.result == SourceResult::arrived) {
        ++arrived;
        runtime::console_line(heading + " fetched.");
      } else if (source.result == SourceResult::already_cached) {
        ++there;
        runtime::console_line(heading + " already in the source cache.");
      } else {
        ++failed;
        for (const std::string &line : source.lines)
          runtime::console_line(line);
        runtime::console_line(heading + " failed.");
      }
    }
  }
  runtime::console_line(std::to_string(arrived) + " fetched, " + std::to_string(there) +
                        " already in the cache, " + std::to_string(failed) + " failed.");
  // A refusal is not in the totals: with one recipe refused and three sources fetched, the last
  // line says "0 failed." and the status is still 1.
  return failed != 0 || refused ? 1 : 0;
}

int clean_sources_command(const RunValues &run) {
  packages::PackageRun clean_run = package_run(run, true);
  const packages::SourceCache &cache = packages::source_cache(clean_run);
  if (!cache.usable())
    return 1;
  // LOCAL_DIR is given so that sources named by local recipes count as named too; without it the
  // cleaning would remove them.
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  packages::Cleaning cleaning = packages::clean_cache(cache.dir(), packages::branch_sources(branch));
  runtime::console_line("Removed " + std::to_string(cleaning.removed) + " sources (" +
                        packages::size_text(cleaning.bytes) + "); kept " +
                        std::to_string(cleaning.kept) + ".");
  return 0;
}

}  // namespace cli
