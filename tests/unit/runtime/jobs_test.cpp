/*
 * Tests the running of numbered jobs on several threads: to completion, with results kept in
 * order, beside a foreground task, and aside while the caller goes on. Jobs record what they did
 * in atomics or under a mutex, and the tests check the records once the runner has returned or its
 * object is gone. That things run at the same time is shown by jobs that wait for each other.
 * These waits are bounded, so a runner that works one job after another fails an expectation
 * instead of hanging.
 */
#include "runtime/jobs.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Jobs, EachJobRunsOnce) {
  for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
    // Sized once and never grown, since atomics can be neither copied nor moved. Each count starts
    // at 0.
    std::vector<std::atomic<int>> runs(count);
    runtime::run_jobs(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(runs[i], 1) << count << " jobs, job " << i;
    // On any number of threads.
    for (std::size_t threads : {1u, 2u, 3u, 64u}) {
      // This covers more threads than jobs, such as 64 threads for one job or for none.
      std::vector<std::atomic<int>> again(count);
      runtime::run_jobs(count, threads, [&](std::size_t i) { ++again[i]; });
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(again[i], 1) << count << " jobs on " << threads << ", job " << i;
    }
  }
}

TEST(Jobs, AJobThatThrowsMakesTheExceptionArriveHereOnceEveryThreadHasEnded) {
  std::vector<std::atomic<int>> runs(10000);
  EXPECT_THROW(runtime::run_jobs(runs.size(),
                                 [&](std::size_t i) {
                                   ++runs[i];
                                   // Jobs 10, 110 and so on up to 9910 would throw, so several may
                                   // do so at once; still a single exception reaches the caller.
                                   if (i % 100 == 10)
                                     throw std::bad_alloc();
                                 }),
               std::bad_alloc);
  // At most once, not exactly once: jobs not yet begun when one throws may be left out. Reading
  // the counts here needs every thread to have ended.
  for (const std::atomic<int> &run : runs)
    EXPECT_LE(run, 1);
}

TEST(Jobs, ResultsComeInTheJobsOrderWhateverOrderTheyEndIn) {
  std::mutex lock;
  std::set<std::thread::id> threads;
  // Early jobs take longest, so later ones end first.
  auto job = [&](std::size_t i) {
    // The first 64 jobs sleep 2 ms and the rest 0 to 6 microseconds. The sleep comes before the
    // lock, so that the jobs can overlap.
    std::this_thread::sleep_for(std::chrono::microseconds(i < 64 ? 2000 : i % 7));
    std::lock_guard<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
    return "line " + std::to_string(i);
  };
  std::vector<std::string> results = runtime::results_in_order<std::string>(400, job);
  ASSERT_EQ(results.size(), 400u);
  for (std::size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(results[i], "line " + std::to_string(i));
  // With a single processor, one thread doing all the jobs is right.
  if (runtime::usable_processors() > 1) {
    EXPECT_GT(threads.size(), 1u);
  }
  EXPECT_TRUE(runtime::results_in_order<int>(0, [](std::size_t) { return 1; }).empty());
}

// Waits up to 5 s for flag; whether it came.
bool comes(const std::atomic<bool> &flag) {
  for (int i = 0; i < 500 && !flag; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Read once more, so a flag set during the last sleep still counts.
  return flag;
}

TEST(Jobs, TheBackgroundRunsOnAThreadOfItsOwnWhileTheForegroundRuns) {
  std::thread::id caller = std::this_thread::get_id(), background, foreground;
  // Each waits to see the other running: they meet only when both run at once.
  std::atomic<bool> background_runs{false}, foreground_runs{false};
  // Plain bools will do: each is written by one side only and read after run_alongside has
  // returned.
  bool met_foreground = false, met_background = false;
  runtime::run_alongside(
      [&] {
        background = std::this_thread::get_id();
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

TEST(Jobs, JobsAsideRunOnThreadsOfTheirOwnWithEverySignalBlockedWhileTheCallerGoesOn) {
  // Four jobs that can end only once all four run at once, on four threads.
  std::atomic<int> running{0};
  // Set only after the constructor of JobsAside has returned. If the constructor ran the jobs
  // itself, they would wait for this in vain.
  std::atomic<bool> caller_went_on{false};
  std::mutex lock;
  std::set<std::thread::id> threads;
  std::atomic<int> blocked{0};
  {
    // The jobs use the locals above by reference, so those are declared first and outlive this
    // object.
    runtime::JobsAside jobs(
        4,
        [&](std::size_t) {
          sigset_t mask;
          // With a null new set the call changes nothing and only reads the mask.
          pthread_sigmask(SIG_SETMASK, nullptr, &mask);
          if (sigismember(&mask, SIGCHLD) == 1 && sigismember(&mask, SIGTERM) == 1 &&
              sigismember(&mask, SIGINT) == 1)
            ++blocked;
          {
            std::lock_guard<std::mutex> hold(lock);
            threads.insert(std::this_thread::get_id());
          }
          ++running;
          // Staying here keeps a thread from taking a second job, so the four jobs need four
          // different threads.
          for (int i = 0; i < 500 && running < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          EXPECT_TRUE(comes(caller_went_on));
        },
        4);
    EXPECT_EQ(jobs.threads(), 4u);
    caller_went_on = true;
    jobs.wait();
  }
  EXPECT_EQ(running, 4);
  EXPECT_EQ(blocked, 4);
  EXPECT_EQ(threads.size(), 4u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  // The caller's own mask is as it was.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGTERM), 0);

  // No more threads than jobs; cancel() keeps what has not begun from beginning.
  std::atomic<int> runs{0};
  std::atomic<bool> go{false};
  {
    runtime::JobsAside jobs(
        100,
        [&](std::size_t) {
          ++runs;
          comes(go);
        },
        2);
    EXPECT_EQ(jobs.threads(), 2u);
    // By now each of the two threads may have begun one job, which waits for go. Setting go only
    // after cancel() means a thread that gets free finds nothing more to begin, so 0 to 2 of the
    // 100 jobs run.
    jobs.cancel();
    go = true;
  }
  EXPECT_LE(runs, 2);
  EXPECT_EQ(runtime::JobsAside(1, [](std::size_t) {}, 8).threads(), 1u);
  // The number of threads is the smaller of jobs and threads asked for: 1 of 8, then 0 of 8.
  EXPECT_EQ(runtime::JobsAside(0, [](std::size_t) {}, 8).threads(), 0u);

  // A job's exception reaches wait().
  runtime::JobsAside failing(3, [](std::size_t i) {
    if (i == 1)
      throw std::runtime_error("job");
  }, 1);
  // The exception of job 1 is thrown on the worker thread and kept until the caller asks with
  // wait().
  EXPECT_THROW(failing.wait(), std::runtime_error);
}

}  // namespace
