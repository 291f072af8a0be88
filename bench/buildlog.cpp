// Times the build step of a recipe whose script writes BYTES to its
// standard output, with its build log (the output through the relay to the
// program's stream and the log) and without (the script writing to the
// program's stream itself), side by side:
//
//   bench_buildlog ROUNDS BYTES WORK_DIR [logged|direct]
//
// WORK_DIR (empty, writable) takes a home directory with a work directory,
// the recipe and the logs. The builds run confined; their output goes to
// /dev/null, the log to a file in WORK_DIR, removed after each run, outside
// the time taken. Each round runs both, in turn first, or only the one
// named. Prints the median wall time of each and their difference, the
// cost of the log per build.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/benchrecipe.hpp"
#include "bench/timing.hpp"
#include "packages/build/buildstep.hpp"
#include "runtime/logfile.hpp"
#include "runtime/shell.hpp"

int main(int argc, char **argv) {
  if (argc < 4 || argc > 5 || std::atoi(argv[1]) < 1 || std::atoll(argv[2]) < 0) {
    std::fprintf(stderr, "usage: bench_buildlog ROUNDS BYTES WORK_DIR [logged|direct]\n");
    return 2;
  }
  int rounds = std::atoi(argv[1]);
  std::string bytes = std::to_string(std::atoll(argv[2]));
  std::string only = argc == 5 ? argv[4] : "";
  std::string log_path = argv[3] + std::string("/noisy.log");
  BenchRecipe recipe(argv[3], "noisy", "#!/bin/sh\nhead -c " + bytes + " /dev/zero | tr '\\0' x\n");
  const packages::BuildPlaces &places = recipe.places;
  const std::string &SBCMD = recipe.SBCMD;

  // The builds' output goes to /dev/null; the figures to the old stdout.
  std::FILE *report = fdopen(dup(STDOUT_FILENO), "w");
  int null = open("/dev/null", O_WRONLY);
  if (report == nullptr || null < 0 || dup2(null, STDOUT_FILENO) < 0)
    return 1;
  std::vector<long long> times[2];  // [0] direct, [1] logged
  for (int round = -1; round < rounds; ++round) {  // round -1: warm-up, not counted
    for (int turn = 0; turn < 2; ++turn) {
      int logged = (round + turn) % 2 == 0 ? 1 : 0;
      if (!only.empty() && only != (logged ? "logged" : "direct"))
        continue;
      long long start = now_ns();
      runtime::LogFile log;
      if (logged && !log.open(log_path, 0640))
        return 1;
      bool built = packages::run_build(SBCMD, "noisy", places, {{}, logged ? &log : nullptr})
                       .built();
      log.close();
      long long took = now_ns() - start;
      std::filesystem::remove_all(places.TEMPDIR);
      std::filesystem::remove(log_path);
      if (!built || log.error() != 0)
        return 1;
      if (round >= 0)
        times[logged].push_back(took);
    }
  }
  long long direct = median(times[0]), logged = median(times[1]);
  std::fprintf(report, "rounds %d, %s bytes of output per build\n", rounds, bytes.c_str());
  std::fprintf(report, "build step, output direct   %9.3f ms (median)\n", direct / 1e6);
  std::fprintf(report, "build step, output logged   %9.3f ms (median)\n", logged / 1e6);
  if (only.empty())
    std::fprintf(report, "cost of the log             %9.3f ms per build\n",
                 (logged - direct) / 1e6);
  return 0;
}
