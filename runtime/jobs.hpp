// Independent jobs run side by side on a few threads, for the commands that
// read a file of every recipe of a branch: each file costs more in the
// waits of its system calls than in the work on its content.
//
// A job reads and computes and leaves its result in a place of its own; it
// writes nothing to the console, reports no I/O failure and runs no
// command, which all stay with the calling thread. That thread may do such
// things while the jobs run (Jobs), and then joins in on what is left.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace runtime {

// job(0) .. job(count - 1), each run once, on up to seven helper threads
// begun at once; wait() has the calling thread run the jobs left and
// returns when all have ended. Where no helper thread can be had, wait()
// runs them all. Should a job throw (memory that could not be had), the
// jobs not yet begun are not run and wait() throws it on once every thread
// has ended.
class Jobs {
public:
  Jobs(std::size_t count, std::function<void(std::size_t)> job);
  // Waits for the helpers (without running the jobs left) if wait() was not called.
  ~Jobs();
  Jobs(const Jobs &) = delete;
  Jobs &operator=(const Jobs &) = delete;

  void wait();

private:
  void work();
  void join_helpers();

  std::size_t count_;
  std::function<void(std::size_t)> job_;
  std::atomic<std::size_t> next_{0};
  std::mutex failure_lock_;
  std::exception_ptr failure_;
  std::vector<std::thread> helpers_;
};

// The jobs, run with the calling thread among the threads.
void run_jobs(std::size_t count, const std::function<void(std::size_t)> &job);

}  // namespace runtime
