#include "packages/build/planahead.hpp"

#include <optional>
#include <string>

#include "packages/branch/info.hpp"
#include "packages/sources/source.hpp"
#include "packages/trust/checksum.hpp"
#include "packages/trust/localrecipe.hpp"
#include "runtime/linereader.hpp"

namespace packages {

namespace {

// The .info of package when its recipe is known good; nothing otherwise.
std::optional<std::string> proven_info(PackageRun &run, const BranchPackage &package) {
  const std::string &NAME = package.name;
  const std::string &DIR = package.category;
  if (DIR == local_category && is_local_recipe(run.settings.LOCAL_DIR, NAME)) {
    if (!only_root_may_change_recipe(run.settings.LOCAL_DIR, NAME))
      return std::nullopt;
    return runtime::read_plain_file(run.settings.LOCAL_DIR + "/" + NAME + "/" + NAME + ".info");
  }
  prove_branch(run.proof, run.ROOTDIR, run.V, run.fingerprint);
  if (run.proof.kind != BranchProof::Kind::signed_list)
    return std::nullopt;
  std::string info_path = DIR + "/" + NAME + "/" + NAME + ".info";
  const std::string *signed_md5 = run.proof.list.md5_of(info_path);
  if (signed_md5 == nullptr)
    return std::nullopt;
  std::optional<std::string> info = runtime::read_plain_file(run.ROOTDIR + "/" + run.V + "/" +
                                                             info_path);
  if (!info || text_md5(*info) != *signed_md5)
    return std::nullopt;
  return info;
}

}  // namespace

std::unique_ptr<DownloadsAhead> start_downloads_ahead(PackageRun &run,
                                                      const std::vector<BranchPackage> &packages) {
  if (packages.empty())
    return nullptr;
  const SourceCache &cache = source_cache(run);
  if (!cache.usable())
    return nullptr;
  std::string ARCH = machine_name();
  std::vector<AheadPackage> ahead;
  for (const BranchPackage &package : packages) {
    std::optional<std::string> info = proven_info(run, package);
    if (!info)
      continue;
    PackageSources sources = sources_of(package.name, *info, ARCH);
    if (sources.refusal.empty())
      ahead.push_back(AheadPackage{package.name, std::move(sources.sources)});
  }
  if (ahead.empty())
    return nullptr;
  return std::make_unique<DownloadsAhead>(cache, run.settings.sources.SOURCE_ARCHIVE,
                                          std::move(ahead), run.settings.sources.DOWNLOAD_JOBS);
}

}  // namespace packages
