/*
 * Finds which cached sources the recipes still name and removes the rest. Each .info becomes a set
 * of (key, file name) pairs, the sets of a branch are merged into one, and clean_cache walks
 * SOURCE_DIR two levels deep against it, adding to a single Cleaning. The set must be complete
 * before the walk: a source missing from it is unlinked at once, and an empty set keeps none.
 */
#include "packages/sources/cleaning.hpp"

#include <cerrno>
#include <dirent.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "packages/branch/info.hpp"
#include "packages/sources/cache.hpp"
#include "packages/sources/source.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/jobs.hpp"
#include "runtime/linereader.hpp"

namespace packages {

namespace {

// The names in directory but "." and ".."; a directory that cannot be read
// is the I/O failure report.
std::vector<std::string> names_in(const std::string &directory) {
  DIR *dir = ::opendir(directory.c_str());
  if (dir == nullptr)
    runtime::io_failure(errno);
  std::vector<std::string> names;
  // readdir gives null at the end and on failure alike; only errno, cleared here, tells them
  // apart, and it is saved before closedir can change it.
  errno = 0;
  while (const dirent *entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(std::move(name));
  }
  int error = errno;
  // closedir only fails for a stream that is not open.
  (void)::closedir(dir);
  if (error != 0)
    runtime::io_failure(error);
  return names;
}

void add_named(NamedSources &named, const std::string &urls, const std::string &md5sums) {
  std::vector<std::string> addresses = split_blanks(urls);
  std::vector<std::string> sums = split_blanks(md5sums);
  // Addresses and sums pair by position, so of three addresses with two sums the third names
  // nothing.
  for (std::size_t i = 0; i < addresses.size() && i < sums.size(); ++i) {
    std::string TARBALL = tarball_of(addresses[i]);
    std::string key = md5_key(sums[i]);
    if (!TARBALL.empty() && !key.empty())
      named.emplace(std::move(key), std::move(TARBALL));
  }
}

// Cleans the entry directory SOURCE_DIR/key.
void clean_entries(const std::string &directory, const std::string &key,
                   const NamedSources &named, Cleaning &cleaning) {
  for (const std::string &file : names_in(directory)) {
    std::string path = directory + "/" + file;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;  // gone meanwhile, or not of the cache
    // Asked before named is, so that a partial counts neither as kept nor as removed.
    if (SourceCache::is_partial_name(file)) {
      // Left by a download that never ended, or one that runs now in a run
      // of another work directory, which then downloads it again.
      (void)::unlink(path.c_str());
      continue;
    }
    if (named.contains({key, file})) {
      ++cleaning.kept;
    } else if (::unlink(path.c_str()) == 0) {
      ++cleaning.removed;
      cleaning.bytes += static_cast<std::uint64_t>(st.st_size);
    } else {
      ++cleaning.kept;  // still there
    }
  }
  // Fails while the directory holds anything: it stays then.
  (void)::rmdir(directory.c_str());
}

}  // namespace

NamedSources named_sources(std::string_view info) {
  std::map<std::string, std::string> assignments = read_assignments(info);
  NamedSources named;
  add_named(named, assignments["DOWNLOAD"], assignments["MD5SUM"]);
  add_named(named, assignments["DOWNLOAD_x86_64"], assignments["MD5SUM_x86_64"]);
  return named;
}

NamedSources branch_sources(const Branch &branch) {
  std::vector<BranchPackage> packages = branch.every_package();
  std::vector<NamedSources> each(packages.size());
  // Each job writes only to its own slot, so no lock is needed; the sets are merged after the
  // jobs.
  runtime::run_jobs(packages.size(), [&](std::size_t i) {
    const BranchPackage &package = packages[i];
    std::optional<std::string> info = runtime::read_plain_file(
        branch.directory(package.category, package.name) + package.name + ".info");
    if (info)
      each[i] = named_sources(*info);
  });
  NamedSources named;
  for (NamedSources &one : each)
    named.merge(one);
  return named;
}

Cleaning clean_cache(const std::string &SOURCE_DIR, const NamedSources &named) {
  Cleaning cleaning;
  for (const std::string &name : names_in(SOURCE_DIR)) {
    std::string directory = SOURCE_DIR + "/" + name;
    struct stat st;
    // Only a name that md5_key gives back unchanged has the form of the keys in named, so the
    // lookup in clean_entries compares like with like.
    if (md5_key(name) != name || ::lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      continue;
    clean_entries(directory, name, named, cleaning);
  }
  return cleaning;
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000)
    return std::to_string(bytes) + " B";
  static const char *const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  std::uint64_t unit = 1000;
  for (std::size_t k = 0;; ++k, unit *= 1000) {
    // Tenths of the unit, rounded half up by the remainder, since bytes * 10 could overflow.
    std::uint64_t tenths = bytes / (unit / 10) + (bytes % (unit / 10) >= unit / 20 ? 1 : 0);
    // 999950 bytes give 10000 tenths of a kB, which would read 1000.0 kB, so the next unit shows
    // 1.0 MB; EB is the last and takes whatever is left.
    if (tenths < 10000 || k + 1 == std::size(units))
      return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[k];
  }
}

}  // namespace packages
