#include "runtime/jobs.hpp"

#include <algorithm>
#include <sched.h>
#include <system_error>

namespace runtime {

namespace {

// The threads to start beside the calling one.
std::size_t helpers_for(std::size_t count, std::size_t threads) {
  std::size_t wanted = std::min({usable_processors(), threads, count});
  return wanted > 1 ? wanted - 1 : 0;
}

}  // namespace

std::size_t usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails only on a machine of more processors than a cpu_set_t holds;
  // there the count the library knows serves.
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

Jobs::Jobs(std::size_t count, std::function<void(std::size_t)> job, std::size_t threads)
    : count_(count), job_(std::move(job)) {
  std::size_t wanted = helpers_for(count, threads);
  helpers_.reserve(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      helpers_.emplace_back(&Jobs::work, this);
    } catch (...) {
      break;  // no thread (or no memory for one) to be had: those started do the work
    }
  }
}

Jobs::~Jobs() {
  next_ = count_;  // what no helper has begun is not begun now
  join_helpers();
}

void Jobs::work() {
  try {
    for (std::size_t i = next_++; i < count_; i = next_++)
      job_(i);
  } catch (...) {
    std::lock_guard<std::mutex> hold(failure_lock_);
    if (!failure_)
      failure_ = std::current_exception();
    next_ = count_;
  }
}

void Jobs::join_helpers() {
  for (std::thread &helper : helpers_)
    helper.join();
  helpers_.clear();
}

void Jobs::wait() {
  work();
  join_helpers();
  if (failure_)
    std::rethrow_exception(failure_);
}

void run_jobs(std::size_t count, const std::function<void(std::size_t)> &job) {
  run_jobs(count, few_threads, job);
}

void run_jobs(std::size_t count, std::size_t threads, const std::function<void(std::size_t)> &job) {
  Jobs jobs(count, job, threads);
  jobs.wait();
}

void run_alongside(const std::function<void()> &background,
                   const std::function<void()> &foreground) {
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
