// A pool of threads for work made of independent jobs: job(i) for every i
// below a count runs on as many threads as the process has processors to
// run on (the calling thread among them), and the results come back in the
// order of i, whatever order the jobs ended in.
//
// The jobs must not use the console or the shell runner, which are the
// calling thread's alone. An exception a job throws ends the remaining jobs
// early and is thrown again to the caller once every thread has ended.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace runtime {

// The processors the process may run on (its affinity mask); at least 1.
unsigned usable_processors();

// Runs job(i) for every i in [0, count) on up to threads threads, the
// calling one included, and returns when all have run. When the system
// gives fewer threads, the jobs run on those there are.
void run_jobs(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &job);

// Runs background on a thread of its own while the calling thread runs
// foreground (which may use the console and the shell runner), and returns
// when both have ended; an exception of background is thrown again here.
// When no thread can be had, background runs after foreground.
void run_alongside(const std::function<void()> &background, const std::function<void()> &foreground);

// job(0), ..., job(count - 1), run on all usable processors, in that order.
// Result must be default-constructible (and not bool: each job writes its
// own element).
template <typename Result>
std::vector<Result> results_in_order(std::size_t count,
                                     const std::function<Result(std::size_t)> &job) {
  std::vector<Result> results(count);
  run_jobs(count, usable_processors(), [&](std::size_t i) { results[i] = job(i); });
  return results;
}

}  // namespace runtime
