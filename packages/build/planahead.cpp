/*
 * Gathers the sources of the packages whose recipes pass, in the order given, and hands them to
 * one DownloadsAhead; a null result means the builds run without it.
 */
#include "packages/build/planahead.hpp"

#include <optional>
#include <string>

#include "packages/branch/info.hpp"
#include "packages/sources/source.hpp"
#include "runtime/linereader.hpp"

namespace packages {

std::shared_ptr<DownloadsAhead> start_downloads_ahead(PackageRun &run,
                                                      const std::vector<BranchPackage> &packages) {
  if (packages.empty())
    return nullptr;
  const SourceCache &cache = source_cache(run);
  if (!cache.usable())
    return nullptr;
  std::string ARCH = machine_name();
  std::vector<AheadPackage> ahead;
  for (const BranchPackage &package : packages) {
    const std::string &NAME = package.name;
    // Comes before the .info file is read, so a recipe that fails its check has no sources
    // fetched.
    if (!recipe_passes(run, package.category, NAME))
      continue;
    std::optional<std::string> info =
        runtime::read_plain_file(recipe_directory(run, package.category, NAME) + NAME + ".info");
    if (!info)
      continue;  // its build says what is wrong
    PackageSources sources = sources_of(NAME, *info, ARCH);
    // A refusal drops this package alone: of three packages with one refused, ahead holds two.
    if (sources.refusal.empty())
      ahead.push_back(AheadPackage{NAME, std::move(sources.sources)});
  }
  // Reached when packages were given but each was skipped above.
  if (ahead.empty())
    return nullptr;
  return std::make_shared<DownloadsAhead>(cache, run.settings.sources.SOURCE_ARCHIVE,
                                          std::move(ahead), run.settings.sources.DOWNLOAD_JOBS);
}

}  // namespace packages
