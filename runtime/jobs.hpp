// Independent jobs run side by side on threads: on a few, for the commands
// that read a file of every recipe of a branch (each file costs more in the
// waits of its system calls than in the work on its content), or on every
// processor the process may use, for work that is mostly computing (the
// MD5 pass of sync), with the results in the jobs' order; one job on a
// thread of its own beside the calling thread; and jobs that wait on the
// network, on threads of their own while the calling thread goes on
// (JobsAside).
//
// A job reads and computes and leaves its result in a place of its own; it
// writes nothing to the console, reports no I/O failure and runs no
// command through the shell runner, which all stay with the calling
// thread. That thread may do such things while the jobs run (Jobs,
// run_alongside, JobsAside), and then joins in on what is left (but for
// JobsAside). A job of JobsAside may run quiet commands
// (runtime/quietcommand.hpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace runtime {

// The threads for jobs that wait on system calls more than they compute.
inline constexpr std::size_t few_threads = 8;

// The processors the process may run on (its affinity mask); at least 1.
std::size_t usable_processors();

// job(0) .. job(count - 1), each run once, on up to threads threads (the
// calling one among them, and never more than the usable processors): the
// helper threads are begun at once; wait() has the calling thread run the
// jobs left and returns when all have ended. Where no helper thread can be
// had, wait() runs them all. Should a job throw (memory that could not be
// had), the jobs not yet begun are not run and wait() throws it on once
// every thread has ended.
class Jobs {
public:
  Jobs(std::size_t count, std::function<void(std::size_t)> job, std::size_t threads = few_threads);
  // Waits for the helpers (without running the jobs left) if wait() was not called.
  ~Jobs();
  Jobs(const Jobs &) = delete;
  Jobs &operator=(const Jobs &) = delete;

  void wait();

protected:
  enum class Signals { as_they_are, blocked };
  // Begins helpers threads, with every signal blocked in them or not.
  Jobs(std::size_t count, std::function<void(std::size_t)> job, std::size_t helpers,
       Signals signals);

  std::size_t helpers() const { return helpers_.size(); }
  // What no thread has begun is not begun.
  void cancel() { next_ = count_; }
  // Waits for the helpers; throws on what a job threw.
  void finish();

private:
  void work();

  std::size_t count_;
  std::function<void(std::size_t)> job_;
  std::atomic<std::size_t> next_{0};
  std::mutex failure_lock_;
  std::exception_ptr failure_;
  std::vector<std::thread> helpers_;
};

// job(0) .. job(count - 1), each run once, on up to threads threads of their
// own (never more than count, whatever the processors), begun at once in
// the jobs' order, while the calling thread goes on. Each of these threads
// blocks every signal, so that signals, and the ends of the commands its
// jobs run, reach the calling thread alone. Where no thread can be had,
// none runs (threads() says how many run). cancel() keeps the jobs not yet
// begun from beginning; wait() returns once every thread has ended, and
// throws on what a job threw (the jobs not yet begun then are not run).
// Destroyed without wait(), it cancels and waits, and a job's exception is
// lost.
class JobsAside : private Jobs {
public:
  JobsAside(std::size_t count, std::function<void(std::size_t)> job, std::size_t threads);
  ~JobsAside() { cancel(); }

  std::size_t threads() const { return helpers(); }
  using Jobs::cancel;
  void wait() { finish(); }
};

// The jobs, run on a few threads, the calling thread among them.
void run_jobs(std::size_t count, const std::function<void(std::size_t)> &job);

// The same on up to threads threads.
void run_jobs(std::size_t count, std::size_t threads, const std::function<void(std::size_t)> &job);

// job(0), ..., job(count - 1), run on every usable processor, in that
// order. Result must be default-constructible (and not bool: each job
// writes its own element).
template <typename Result>
std::vector<Result> results_in_order(std::size_t count,
                                     const std::function<Result(std::size_t)> &job) {
  std::vector<Result> results(count);
  run_jobs(count, usable_processors(), [&](std::size_t i) { results[i] = job(i); });
  return results;
}

// Runs background on a thread of its own while the calling thread runs
// foreground (which may use the console and the shell runner), and returns
// when both have ended; an exception of background is thrown again here.
// When no thread can be had, background runs after foreground.
void run_alongside(const std::function<void()> &background,
                   const std::function<void()> &foreground);

}  // namespace runtime
