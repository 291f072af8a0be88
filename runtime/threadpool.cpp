#include "runtime/threadpool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

namespace runtime {

namespace {

// Jobs are taken this many at a time: few enough for an even end, enough
// that taking them costs nothing next to the smallest job (one lstat).
constexpr std::size_t jobs_per_take = 16;

// What the threads of one run_jobs share.
struct Jobs {
  Jobs(const std::function<void(std::size_t)> &job_, std::size_t count_)
      : job(job_), count(count_) {}

  const std::function<void(std::size_t)> &job;
  std::size_t count;
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;
};

void take_jobs(Jobs &jobs) {
  for (;;) {
    std::size_t first = jobs.next.fetch_add(jobs_per_take);
    if (first >= jobs.count)
      return;
    std::size_t end = std::min(jobs.count, first + jobs_per_take);
    try {
      for (std::size_t i = first; i < end; ++i)
        jobs.job(i);
    } catch (...) {
      std::lock_guard<std::mutex> hold(jobs.failure_lock);
      if (!jobs.failure)
        jobs.failure = std::current_exception();
      jobs.next = jobs.count;  // no thread takes another job
      return;
    }
  }
}

}  // namespace

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails only on a machine of more processors than a cpu_set_t holds;
  // there the count the library knows serves.
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

void run_jobs(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &job) {
  Jobs jobs{job, count};
  std::size_t wanted = std::min<std::size_t>(threads, (count + jobs_per_take - 1) / jobs_per_take);
  std::vector<std::thread> helpers;
  helpers.reserve(wanted);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(take_jobs, std::ref(jobs));
    } catch (const std::system_error &) {
      break;  // no more threads to be had: the ones there are do the work
    }
  }
  take_jobs(jobs);
  for (std::thread &helper : helpers)
    helper.join();
  if (jobs.failure)
    std::rethrow_exception(jobs.failure);
}

void run_alongside(const std::function<void()> &background, const std::function<void()> &foreground) {
  std::exception_ptr failure;
  auto guarded = [&] {
    try {
      background();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  std::thread helper;
  try {
    helper = std::thread(guarded);
  } catch (const std::system_error &) {
    foreground();
    background();
    return;
  }
  try {
    foreground();
  } catch (...) {
    helper.join();  // the background's own failure is lost to the foreground's
    throw;
  }
  helper.join();
  if (failure)
    std::rethrow_exception(failure);
}

}  // namespace runtime
