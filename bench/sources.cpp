// A hit in the source cache, once per process, for timing whole processes
// from outside against md5sum of the same file:
//
//   bench_sources hit SOURCE_DIR MD5 TARBALL PACKAGE_DIR
//
// SOURCE_DIR is a source cache (only root may change it) that holds
// SOURCE_DIR/MD5/TARBALL. The source is fetched into PACKAGE_DIR as a
// build fetches it (packages/sources/fetchsource.hpp): copied from the
// cache with its MD5 taken as the bytes pass, and renamed into place; then
// the copy is removed again. Exit status 0 when it came from the cache and
// checked, 1 otherwise (nothing is downloaded: the steps run no command).
#include <cstdio>
#include <string>
#include <unistd.h>

#include "packages/sources/fetchsource.hpp"

int main(int argc, char **argv) {
  if (argc != 6 || std::string(argv[1]) != "hit") {
    std::fprintf(stderr, "usage: bench_sources hit SOURCE_DIR MD5 TARBALL PACKAGE_DIR\n");
    return 2;
  }
  packages::SourceCache cache = packages::SourceCache::open(argv[2]);
  if (!cache.usable())
    return 1;  // said why
  packages::Source source{std::string("http://files.test/") + argv[4], argv[4], argv[3]};
  packages::SourceSteps steps{[](const std::string &) { return 1; }, [](const std::string &) {},
                              nullptr};
  std::string DIR = std::string(argv[5]) + "/";
  packages::SourceResult result =
      packages::fetch_source(packages::SourcePlaces{cache, ""}, steps, source, DIR);
  bool arrived = result == packages::SourceResult::arrived;
  if (arrived && ::unlink((DIR + source.TARBALL).c_str()) != 0)
    return 1;
  return arrived ? 0 : 1;
}
