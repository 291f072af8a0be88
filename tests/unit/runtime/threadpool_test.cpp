/*
 * Runs jobs on several threads and checks the order of results, that jobs run exactly once, and
 * how exceptions reach the caller. Short sleeps make jobs overlap or end out of order, and atomics
 * or a mutex guard what the jobs share while they run. Several checks read plain variables after
 * the call returns, which relies on its threads having ended by then.
 */
#include "runtime/threadpool.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadPool, ResultsComeInTheJobsOrderWhateverOrderTheyEndIn) {
  std::mutex lock;
  std::set<std::thread::id> threads;
  // Early jobs take longest, so later ones end first.
  std::vector<std::string> results = runtime::results_in_order<std::string>(400, [&](std::size_t i) {
    // The first 64 jobs sleep 2 ms and the rest at most 6 microseconds. The sleep comes before the
    // lock, or the jobs would run one at a time.
    std::this_thread::sleep_for(std::chrono::microseconds(i < 64 ? 2000 : i % 7));
    std::lock_guard<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
    return "line " + std::to_string(i);
  });
  ASSERT_EQ(results.size(), 400u);
  for (std::size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(results[i], "line " + std::to_string(i));
  // With a single usable processor, one thread may rightly do all the work.
  if (runtime::usable_processors() > 1) {
    EXPECT_GT(threads.size(), 1u);
  }
  EXPECT_TRUE(runtime::results_in_order<int>(0, [](std::size_t) { return 1; }).empty());
}

TEST(ThreadPool, EveryJobRunsOnceForAnyCountAndThreads) {
  for (unsigned threads : {1u, 2u, 3u, 8u, 64u}) {
    for (std::size_t count : {0u, 1u, 15u, 16u, 17u, 1000u}) {
      // Atomics can be neither copied nor moved, so the vector gets its full size at once; the
      // counters start at zero.
      std::vector<std::atomic<int>> runs(count);
      runtime::run_jobs(count, threads, [&](std::size_t i) { ++runs[i]; });
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(runs[i], 1) << "job " << i << " of " << count << " on " << threads;
    }
  }
}

TEST(ThreadPool, AJobsExceptionReachesTheCallerOnceAllThreadsHaveEnded) {
  std::atomic<int> running{0};
  EXPECT_THROW(runtime::run_jobs(2000, 4,
                                 [&](std::size_t i) {
                                   ++running;
                                   std::this_thread::sleep_for(std::chrono::microseconds(50));
                                   // Job 100 throws after counting itself in and before counting
                                   // itself out, so it alone leaves 1 behind. A higher number
                                   // would mean that the call returned while other jobs still ran.
                                   if (i == 100)
                                     throw std::runtime_error("job 100");
                                   --running;
                                 }),
               std::runtime_error);
  // Only the job that threw is left counted: every other had ended.
  EXPECT_EQ(running, 1);
}

// Waits up to 5 s for flag; whether it came.
bool comes(const std::atomic<bool> &flag) {
  // At most 500 waits of 10 ms, so a flag that is never set fails the test instead of hanging it.
  for (int i = 0; i < 500 && !flag; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return flag;
}

TEST(ThreadPool, TheBackgroundRunsOnAThreadOfItsOwnWhileTheForegroundRuns) {
  std::thread::id caller = std::this_thread::get_id(), background, foreground;
  // Each waits to see the other running: they meet only when both run at once.
  std::atomic<bool> background_runs{false}, foreground_runs{false};
  bool met_foreground = false, met_background = false;
  runtime::run_alongside(
      [&] {
        background = std::this_thread::get_id();
        // Set after the thread's id is stored and before waiting; if both sides waited first,
        // neither would see the other.
        background_runs = true;
        met_foreground = comes(foreground_runs);
      },
      [&] {
        foreground = std::this_thread::get_id();
        foreground_runs = true;
        met_background = comes(background_runs);
      });
  EXPECT_EQ(foreground, caller);
  EXPECT_NE(background, caller);
  EXPECT_TRUE(met_foreground && met_background);
  // The background's exception reaches the caller after the foreground ran.
  bool ran = false;
  EXPECT_THROW(runtime::run_alongside([] { throw std::runtime_error("background"); },
                                      [&] { ran = true; }),
               std::runtime_error);
  EXPECT_TRUE(ran);
}

}  // namespace
