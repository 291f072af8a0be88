#include "packages/sources/ahead.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <unistd.h>
#include <utility>

#include "runtime/console.hpp"

namespace packages {

namespace {

// How long a build waiting for its sources goes without looking whether a
// signal to end the run was noted.
constexpr std::chrono::milliseconds signal_look{100};

// What is kept of the output of one source's downloads.
constexpr std::size_t log_limit = 1 << 20;

}  // namespace

DownloadsAhead::DownloadsAhead(const SourceCache &cache, const std::string &SOURCE_ARCHIVE,
                               std::vector<AheadPackage> packages, std::size_t jobs)
    : cache_(cache), SOURCE_ARCHIVE_(SOURCE_ARCHIVE), owner_(std::this_thread::get_id()) {
  std::map<std::pair<std::string, std::string>, std::size_t> job_of;  // (key, TARBALL)
  for (AheadPackage &package : packages) {
    Planned planned{std::move(package.NAME), std::move(package.sources), {}, {}};
    for (const Source &source : planned.sources) {
      std::string key = md5_key(source.MD5);
      // A source without an MD5 fetches nothing: each is a job of its own.
      bool own = true;
      if (!key.empty()) {
        auto [found, added] = job_of.try_emplace({key, source.TARBALL}, jobs_.size());
        own = added;
        planned.jobs.push_back(found->second);
      } else {
        planned.jobs.push_back(jobs_.size());
      }
      planned.own.push_back(own);
      if (own) {
        jobs_.push_back(std::make_unique<Job>());
        jobs_.back()->source = source;
      }
    }
    packages_.push_back(std::move(planned));
  }
  guard_.emplace();
  guard_->guard([this] { end_downloads(); });
  threads_.emplace(jobs_.size(), [this](std::size_t i) { fetch(i); }, jobs);
  if (threads_->threads() == 0 && !jobs_.empty()) {
    // No thread to be had: nothing goes ahead, and every build downloads
    // its own sources.
    for (std::unique_ptr<Job> &job : jobs_)
      job->done = true;
    done_ = jobs_.size();
  }
}

DownloadsAhead::~DownloadsAhead() { stop(); }

void DownloadsAhead::fetch(std::size_t i) {
  Job &job = *jobs_[i];
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_ || job.ended) {
      job.done = true;
      ++done_;
      changed_.notify_all();
      return;
    }
    job.started = true;
  }
  SourceResult result = SourceResult::failed_download;
  std::string log;
  try {
    runtime::QuietOutput output;
    SourceSteps steps{
        [&](const std::string &command_line) { return job.runner.run(command_line, output.fd()); },
        [&](const std::string &line) {
          job.lines.push_back(line);
          output.write(line + "\n");
        },
        [&](const std::string &path) {
          std::lock_guard<std::mutex> hold(lock_);
          job.partial = path;
        }};
    result = fetch_source(SourcePlaces{cache_, SOURCE_ARCHIVE_}, steps, job.source, {});
    log = output.text(log_limit);
  } catch (...) {
    // Memory that could not be had: the source did not arrive, and its
    // build downloads it itself, where the shortage is reported.
  }
  std::lock_guard<std::mutex> hold(lock_);
  job.result = result;
  job.log = std::move(log);
  job.partial.clear();
  job.done = true;
  ++done_;
  changed_.notify_all();
}

bool DownloadsAhead::all_done(const Planned &package) const {
  for (std::size_t i : package.jobs) {
    // One ended before it began never runs: nothing of it is left to wait for.
    const Job &job = *jobs_[i];
    if (!job.done && !(job.ended && !job.started))
      return false;
  }
  return true;
}

AheadReport DownloadsAhead::wait_for(const std::string &NAME) {
  AheadReport report;
  const Planned *package = nullptr;
  for (const Planned &planned : packages_) {
    if (planned.NAME == NAME) {
      package = &planned;
      break;
    }
  }
  if (package == nullptr)
    return report;
  // The console, the signals and the guard are the thread's that began the
  // downloads; another thread only waits.
  bool own_thread = std::this_thread::get_id() == owner_;
  std::unique_lock<std::mutex> hold(lock_);
  if (own_thread && !all_done(*package)) {
    hold.unlock();
    runtime::console_flush();  // what the build said so far shows while it waits
    hold.lock();
  }
  while (!all_done(*package)) {
    changed_.wait_for(hold, signal_look);
    if (!own_thread)
      continue;
    hold.unlock();
    runtime::end_if_signalled();
    hold.lock();
  }
  for (std::size_t s = 0; s < package->sources.size(); ++s) {
    const Job &job = *jobs_[package->jobs[s]];
    SourceReport source{package->sources[s], job.result, {}};
    report.ended = report.ended || job.ended;
    if (package->own[s]) {
      source.lines = job.lines;
      report.log += job.log;
    } else if (job.result == SourceResult::arrived) {
      source.result = SourceResult::already_cached;
    }
    report.sources.push_back(std::move(source));
  }
  bool none_left = done_ == jobs_.size();
  hold.unlock();
  if (none_left && own_thread)
    guard_.reset();  // nothing runs any more: signals are as they were
  return report;
}

void DownloadsAhead::end_jobs(const std::vector<bool> &wanted) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      Job &job = *jobs_[i];
      if (wanted[i])
        continue;
      job.ended = job.ended || !job.done;
      job.runner.end();
    }
  }
  changed_.notify_all();
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    if (!wanted[i])
      jobs_[i]->runner.wait_until_ended();
  }
  std::lock_guard<std::mutex> hold(lock_);
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    // The download that wrote there has ended: nothing writes to it now.
    if (!wanted[i] && !jobs_[i]->partial.empty())
      (void)::unlink(jobs_[i]->partial.c_str());  // gone already when it failed to arrive
  }
}

void DownloadsAhead::end_all_but(const std::vector<std::string> &NAMES) {
  std::vector<bool> wanted(jobs_.size(), false);
  for (const Planned &package : packages_) {
    if (std::find(NAMES.begin(), NAMES.end(), package.NAME) == NAMES.end())
      continue;
    for (std::size_t i : package.jobs)
      wanted[i] = true;
  }
  end_jobs(wanted);
}

void DownloadsAhead::end_downloads() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  end_jobs(std::vector<bool>(jobs_.size(), false));
}

void DownloadsAhead::stop() {
  if (!threads_)
    return;
  end_downloads();
  threads_->cancel();
  threads_.reset();  // joins them; a job throws nothing
  guard_.reset();
}

}  // namespace packages
