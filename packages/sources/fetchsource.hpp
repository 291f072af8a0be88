// The download and verification of one source, the one way by which a
// build (BUILDPKG), the downloads ahead of a plan and fetch get a source:
//   - from the source cache (packages/sources/cache.hpp) when it holds the
//     source: for a build copied into the package directory, "Using
//     TARBALL from the source cache.", and checked as the bytes pass; a
//     cached file that fails the check is removed from the cache,
//     "Checksum mismatch for TARBALL in the source cache; downloading it
//     again.", and the source is downloaded;
//   - otherwise downloaded, wget -nc 'URL' -O 'DIR TARBALL', and checked:
//     "Download of TARBALL failed." when nothing (or an empty file)
//     arrived, "No checksum for TARBALL." when the .info gives no MD5 for
//     it, "Checksum mismatch for TARBALL." when it has another one;
//   - when it did not arrive or has another MD5, and it has an MD5 and there
//     is a source archive (packages/sources/archive.hpp): "Trying the
//     source archive for TARBALL.", what the first attempt left removed,
//     the archive's address downloaded the same way and checked; when that
//     is not good either, "The source archive has no good copy of
//     TARBALL." and the fault of the first attempt stands;
//   - a good source with an MD5 is kept in the cache when there is one; a
//     cache that cannot take it is said, "Cannot keep TARBALL in the
//     source cache: REASON.", and the build goes on.
// A source fetched into the cache itself (ahead of a build, or by fetch)
// goes through the same steps with the cache's partial name as its
// target, and is renamed into place once good; what is not good is
// removed. Without an MD5 no source is fetched into the cache: "No
// checksum for TARBALL." (or "Checksum mismatch for TARBALL." for an MD5
// no file can have) is said, and nothing is downloaded.
//
// How the commands run and where the lines go is the caller's
// (SourceSteps): for a build as its other commands run and its lines are
// said (packages/build/buildpkg.hpp); quietly, for the downloads ahead.
#pragma once

#include <functional>
#include <string>

#include "packages/sources/cache.hpp"
#include "packages/sources/source.hpp"

namespace packages {

struct SourceSteps {
  // Runs a command line and gives its wait status.
  std::function<int(const std::string &command_line)> run;
  // Says one line.
  std::function<void(const std::string &line)> say;
  // When set, told the path a download is about to write to.
  std::function<void(const std::string &path)> downloading;
};

struct SourcePlaces {
  const SourceCache &cache;    // maybe no cache
  std::string SOURCE_ARCHIVE;  // empty: no archive
};

enum class SourceResult {
  arrived,          // where it was wanted, checked
  already_cached,   // into the cache: it was there, checked
  failed_download,  // nothing arrived, also from the archive
  failed_checksum,  // it has no MD5, or another one, also from the archive
};

// Brings source into the package directory DIR (ending with "/") as
// DIR TARBALL, or with an empty DIR into the cache.
SourceResult fetch_source(const SourcePlaces &places, const SourceSteps &steps,
                          const Source &source, const std::string &DIR);

}  // namespace packages
