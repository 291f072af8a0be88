// Times the build step of a recipe whose script does nothing, confined and
// unconfined (PKGKILN_UNCONFINED=1), side by side:
//
//   bench_confine ROUNDS WORK_DIR
//
// WORK_DIR (empty, writable) takes a home directory with a work directory
// and the recipe in it. Each round runs both, in turn first; the build area
// is removed after each run, outside the time taken. Prints the median wall
// time of each and their difference, the cost of the confinement per build.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchrecipe.hpp"
#include "bench/timing.hpp"
#include "packages/build/buildstep.hpp"
#include "runtime/shell.hpp"

int main(int argc, char **argv) {
  if (argc != 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: bench_confine ROUNDS WORK_DIR\n");
    return 2;
  }
  int rounds = std::atoi(argv[1]);
  BenchRecipe recipe(argv[2], "noop", "#!/bin/sh\n");
  const packages::BuildPlaces &places = recipe.places;
  const std::string &SBCMD = recipe.SBCMD;

  std::vector<long long> times[2];  // [0] unconfined, [1] confined
  for (int round = -1; round < rounds; ++round) {  // round -1: warm-up, not counted
    for (int turn = 0; turn < 2; ++turn) {
      int confined = (round + turn) % 2 == 0 ? 1 : 0;
      if (confined)
        unsetenv("PKGKILN_UNCONFINED");
      else
        setenv("PKGKILN_UNCONFINED", "1", 1);
      long long start = now_ns();
      bool built = packages::run_build(SBCMD, "noop", places);
      long long took = now_ns() - start;
      std::filesystem::remove_all(places.TEMPDIR);
      if (!built)
        return 1;  // run_build said why
      if (round >= 0)
        times[confined].push_back(took);
    }
  }
  long long unconfined = median(times[0]), confined = median(times[1]);
  std::printf("rounds %d\n", rounds);
  std::printf("unconfined build step  %8.3f ms (median)\n", unconfined / 1e6);
  std::printf("confined build step    %8.3f ms (median)\n", confined / 1e6);
  std::printf("cost of confinement    %8.3f ms per build\n", (confined - unconfined) / 1e6);
  return 0;
}
