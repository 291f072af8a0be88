#include "runtime/jobs.hpp"

#include <algorithm>
#include <csignal>
#include <pthread.h>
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
    : Jobs(count, std::move(job), helpers_for(count, threads), Signals::as_they_are) {}

Jobs::Jobs(std::size_t count, std::function<void(std::size_t)> job, std::size_t helpers,
           Signals signals)
    : count_(count), job_(std::move(job)) {
  helpers_.reserve(helpers);
  // A thread starts with the mask of the one that made it: blocked in the
  // maker, every signal is blocked in it from its first instruction on.
  // pthread_sigmask fails only for an invalid argument.
  sigset_t all, old;
  sigfillset(&all);
  if (signals == Signals::blocked)
    (void)pthread_sigmask(SIG_SETMASK, &all, &old);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      helpers_.emplace_back(&Jobs::work, this);
    } catch (...) {
      break;  // no thread (or no memory for one) to be had: those started do the work
    }
  }
  if (signals == Signals::blocked)
    (void)pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Jobs::~Jobs() {
  cancel();  // what no helper has begun is not begun now
  for (std::thread &helper : helpers_)
    helper.join();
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

void Jobs::finish() {
  for (std::thread &helper : helpers_)
    helper.join();
  helpers_.clear();
  if (failure_)
    std::rethrow_exception(failure_);
}

void Jobs::wait() {
  work();
  finish();
}

JobsAside::JobsAside(std::size_t count, std::function<void(std::size_t)> job, std::size_t threads)
    : Jobs(count, std::move(job), std::min(count, threads), Signals::blocked) {}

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
