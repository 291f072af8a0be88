#include "runtime/jobs.hpp"

#include <algorithm>

namespace runtime {

namespace {

constexpr std::size_t most_threads = 8;

// The threads to start beside the calling one.
std::size_t helpers_for(std::size_t count) {
  std::size_t cores = std::thread::hardware_concurrency();  // 0 when unknown
  std::size_t threads = std::min({cores, most_threads, count});
  return threads > 1 ? threads - 1 : 0;
}

}  // namespace

Jobs::Jobs(std::size_t count, std::function<void(std::size_t)> job)
    : count_(count), job_(std::move(job)) {
  std::size_t wanted = helpers_for(count);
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
  Jobs jobs(count, job);
  jobs.wait();
}

}  // namespace runtime
