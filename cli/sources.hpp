// The commands of the source cache (packages/sources/cache.hpp): fetch puts
// the sources of a package and of its requirements that are not installed
// into it, for a build later without network; clean-sources removes what
// no recipe names any more.
#pragma once

#include <string>

#include "cli/commands.hpp"

namespace cli {

// The sources of every package of the queue of NAME that the package
// database in PACKAGE_DB does not have, and of NAME, each recipe checked
// first as before a build, fetched into the cache DOWNLOAD_JOBS at once
// with the archive as fallback; one line per source in queue order,
// "NAME: TARBALL fetched.", "NAME: TARBALL already in the source cache."
// or, after its fault lines, "NAME: TARBALL failed.", and last "N fetched,
// M already in the cache, K failed.". The exit status: 1 when a source
// failed, a recipe or its sources were refused, the queue has a fault or
// there is no cache.
int fetch_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME);

// Removes every source of the cache that no recipe of the local copy nor
// a local recipe names: "Removed N sources (SIZE); kept K.". The exit
// status: 1 when there is no cache.
int clean_sources_command(const RunValues &run);

}  // namespace cli
