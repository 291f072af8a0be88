#include "runtime/jobs.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <new>
#include <vector>

TEST(Jobs, EachJobRunsOnce) {
  for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    runtime::run_jobs(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(runs[i], 1) << count << " jobs, job " << i;
  }
}

TEST(Jobs, AJobThatThrowsMakesTheExceptionArriveHereOnceEveryThreadHasEnded) {
  std::vector<std::atomic<int>> runs(10000);
  EXPECT_THROW(runtime::run_jobs(runs.size(),
                                 [&](std::size_t i) {
                                   ++runs[i];
                                   if (i % 100 == 10)
                                     throw std::bad_alloc();
                                 }),
               std::bad_alloc);
  for (const std::atomic<int> &run : runs)
    EXPECT_LE(run, 1);
}
