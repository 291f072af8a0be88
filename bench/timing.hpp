// What the benchmark programs time with: the monotonic clock in
// nanoseconds, and the median of a run of times.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

inline long long now_ns() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The median of times; 0 for none.
inline long long median(std::vector<long long> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}
