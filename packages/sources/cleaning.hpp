// clean-sources: what the source cache (packages/sources/cache.hpp) keeps.
// An entry SOURCE_DIR/MD5/FILE stays while a recipe of the local copy, or a
// local recipe, names that MD5 and that file name; every other entry is
// removed, with the partial files of downloads that never ended and the
// entry directories left empty. Only regular files and partial files are
// removed: what else lies there (a link, a directory, a name that is no
// lower-case MD5 in SOURCE_DIR) is not of the cache and stays, uncounted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "packages/branch/branch.hpp"

namespace packages {

// (MD5 key, TARBALL) pairs, the MD5 as packages/sources/source.hpp's
// md5_key gives it.
using NamedSources = std::set<std::pair<std::string, std::string>>;

// What the .info content names, for any machine: the addresses of
// DOWNLOAD with the sums of MD5SUM, and those of DOWNLOAD_x86_64 with
// MD5SUM_x86_64; an address that may not be downloaded, or one without an
// MD5 that a file can have, names nothing.
NamedSources named_sources(std::string_view info);

// What every recipe of branch names (each .info read once, on a few
// threads; one that cannot be read names nothing).
NamedSources branch_sources(const Branch &branch);

struct Cleaning {
  std::size_t removed = 0;  // sources removed
  std::uint64_t bytes = 0;  // their sizes
  std::size_t kept = 0;     // sources kept
};

// Removes from the cache in SOURCE_DIR every source named does not name,
// and the partial files; a source that cannot be removed is counted kept.
// A directory of the cache that cannot be read ends the program through
// the I/O failure report.
Cleaning clean_cache(const std::string &SOURCE_DIR, const NamedSources &named);

// A size for people, in units of a thousand: "0 B" .. "999 B", then
// "1.0 kB", "12.3 MB", "1.2 GB", "4.0 TB" (kB, MB, GB, TB, PB, EB), one
// decimal rounded half up, in the largest unit that shows at least 1.0.
std::string size_text(std::uint64_t bytes);

}  // namespace packages
