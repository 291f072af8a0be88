// The downloads ahead of builds: every source of the packages given, in
// their order, fetched into the source cache (packages/sources/
// fetchsource.hpp, with the source archive as fallback) up to a number at
// once, on threads of their own (runtime/jobs.hpp: JobsAside), while the
// calling thread goes on with its builds. They are quiet: each download's
// wget output and the lines said of it are kept for the package's build
// log, and nothing reaches the console. A source that two packages name (the
// same MD5 and file name) is fetched once, for the first of them.
//
// A build waits only for its own sources (wait_for). stop() ends the
// downloads still running (runtime/quietcommand.hpp), removes their partial
// files and begins no more; end_all_but() does that for the downloads that
// none of the packages still building needs, while those go on. While
// downloads may run, the signals that end a run are caught
// (runtime/termination.hpp): such a signal, noted while a build waits or a
// command runs, and the I/O failure report end them and remove their
// partial files before the program ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "packages/sources/cache.hpp"
#include "packages/sources/fetchsource.hpp"
#include "packages/sources/source.hpp"
#include "runtime/jobs.hpp"
#include "runtime/quietcommand.hpp"
#include "runtime/termination.hpp"

namespace packages {

struct AheadPackage {
  std::string NAME;
  std::vector<Source> sources;
};

struct SourceReport {
  Source source;
  SourceResult result = SourceResult::failed_download;
  std::vector<std::string> lines;  // what was said of it, in order
};

struct AheadReport {
  std::vector<SourceReport> sources;  // in the package's order
  std::string log;                    // the downloads' output and lines, for its build log
  bool ended = false;                 // a download of its sources was ended before it was done
};

class DownloadsAhead {
public:
  // Begins the downloads of packages' sources into cache (which must be
  // usable), jobs at once.
  DownloadsAhead(const SourceCache &cache, const std::string &SOURCE_ARCHIVE,
                 std::vector<AheadPackage> packages, std::size_t jobs);
  // stop().
  ~DownloadsAhead();
  DownloadsAhead(const DownloadsAhead &) = delete;
  DownloadsAhead &operator=(const DownloadsAhead &) = delete;

  // Waits until every source of the package NAME has been fetched, could
  // not be or had its download ended, and says how each went: a source that an earlier package
  // brought is already_cached (when it arrived) here. Nothing for a NAME
  // that is not among the packages. Any thread may wait; the one that made
  // the object also passes on the console's pending output first, ends the
  // run by a signal noted while it waits, and lets the signals be again
  // once no download is left.
  AheadReport wait_for(const std::string &NAME);

  // Ends the downloads that no package of NAMES needs, running or not yet
  // begun, and removes their partial files; those NAMES need go on. A
  // package whose download was ended is told so (AheadReport::ended) by
  // wait_for, now or later. Returns once the ended downloads' commands have
  // ended. From any thread.
  void end_all_but(const std::vector<std::string> &NAMES);

  // Ends the downloads still running, removes their partial files and
  // begins no more; returns once every download thread has ended. On the
  // thread that made the object.
  void stop();

private:
  struct Job {
    Source source;
    runtime::QuietRunner runner;
    std::string partial;  // the file a download of it writes to now
    bool started = false;
    bool ended = false;   // by a stop, before it was done
    bool done = false;
    SourceResult result = SourceResult::failed_download;
    std::vector<std::string> lines;
    std::string log;
  };
  struct Planned {
    std::string NAME;
    std::vector<Source> sources;
    std::vector<std::size_t> jobs;   // the job of each source
    std::vector<bool> own;           // whether the job is this package's own
  };

  void fetch(std::size_t i);
  void end_downloads();
  // Ends the jobs whose wanted is false; see end_all_but.
  void end_jobs(const std::vector<bool> &wanted);
  bool all_done(const Planned &package) const;

  SourceCache cache_;
  std::string SOURCE_ARCHIVE_;
  std::thread::id owner_;  // the thread of the console and the signals
  std::vector<Planned> packages_;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::size_t done_ = 0;
  // Made before any download begins, gone once none may run.
  std::optional<runtime::LeftoverGuard> guard_;
  // Last: its threads begin once everything above is there, and end first.
  std::optional<runtime::JobsAside> threads_;
};

}  // namespace packages
