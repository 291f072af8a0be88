// The trust benchmark's program: times sync's verification of a branch
// (packages::verify_branch: gpgv, then the MD5 of every listed file) with
// its MD5 cache warm (kept from the round before) and cold (removed before
// each round, outside the time taken), the MD5 pass alone without a cache,
// the floor of reading the same files once on one thread without a digest,
// and one install check (packages::recipe_trusted for one match: the
// keyring, the list's signature, the list read, the package's files), each
// ROUNDS times with the files in the page cache.
//
//   trust_bench warm|cold|md5|floor|install ROOTDIR V DIR NAME FINGERPRINT ROUNDS
//
// Prints "MODE MEDIAN_SECONDS PEAK_RSS_KIB good|FAILED"; the peak RSS is
// the process's own. ROUNDS 0 runs the step once, without the warm-up, for
// timing the whole process from outside.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "packages/trust/md5cache.hpp"
#include "packages/trust/signedlist.hpp"
#include "packages/trust/branchcheck.hpp"
#include "packages/trust/recipeproof.hpp"
#include "runtime/console.hpp"
#include "runtime/linereader.hpp"

namespace {

double median_seconds(int rounds, const std::function<void()> &before,
                      const std::function<void()> &step) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    before();
    auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Reads the whole file once, as the MD5 pass does, without a digest.
unsigned long long read_once(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  static char block[65536];
  unsigned long long total = 0;
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    total += static_cast<unsigned long long>(n);
  }
  (void)::close(fd);
  return total;
}

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  const std::string modes[] = {"warm", "cold", "md5", "floor", "install"};
  if (argc != 8 || std::find(std::begin(modes), std::end(modes), mode) == std::end(modes)) {
    std::fprintf(stderr, "usage: trust_bench warm|cold|md5|floor|install ROOTDIR V DIR NAME "
                         "FINGERPRINT ROUNDS\n");
    return 2;
  }
  std::string ROOTDIR = argv[2], V = argv[3], DIR = argv[4], NAME = argv[5], fingerprint = argv[6];
  int rounds = std::max(0, std::atoi(argv[7]));
  std::string branch = ROOTDIR + "/" + V;
  std::string cache = ROOTDIR + "/" + V + ".md5cache";
  runtime::console_start();

  bool good = true;
  std::function<void()> before = [] {};
  std::function<void()> step;
  packages::ChecksumList list;
  if (mode == "md5" || mode == "floor")
    list = packages::read_checksum_list(runtime::read_whole_file(branch + "/CHECKSUMS.md5"));
  if (mode == "warm" || mode == "cold") {
    step = [&] { good = packages::verify_branch(ROOTDIR, V, true, [] { return true; }) && good; };
    if (mode == "cold")
      before = [&] { (void)::unlink(cache.c_str()); };
  } else if (mode == "md5") {
    step = [&] {
      packages::Md5Cache none;
      packages::check_listed_files(branch, list, none, [&](const std::string &) { good = false; });
    };
  } else if (mode == "floor") {
    step = [&] {
      for (const auto &file : list)
        (void)read_once(branch + "/" + file.path);
    };
  } else {
    step = [&] {
      packages::BranchProof proof;
      good = packages::recipe_trusted(proof, ROOTDIR, V, fingerprint, DIR, NAME) && good;
    };
  }
  if (rounds > 0) {
    before();
    step();  // the warm-up: every file in the page cache, and a warm MD5 cache
  }
  double seconds = median_seconds(std::max(1, rounds), before, step);
  runtime::console_flush();

  struct rusage self;
  getrusage(RUSAGE_SELF, &self);
  std::printf("%s %.6f %ld %s\n", mode.c_str(), seconds, self.ru_maxrss, good ? "good" : "FAILED");
  return good ? 0 : 1;
}
