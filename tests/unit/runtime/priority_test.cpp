/*
 * Tests an object that lowers the CPU and I/O priority of the calling thread for as long as it
 * lives. The values read at the start are compared again after each block, when the object is
 * gone.
 */
#include "runtime/priority.hpp"
#include "runtime/shell.hpp"
#include "tests/unit/tempdir.hpp"

#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using PriorityTest = TempDirTest;

TEST_F(PriorityTest, TheThreadAndWhatItStartsRunNicedAndIdleThenAsBefore) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "raising a thread's priority again needs root";
  int niceness = runtime::thread_niceness();
  bool idle = runtime::thread_io_idle();
  // A thread begun before runs as it did, also while this one is niced.
  std::promise<void> niced;
  // Begun before the priority changes, since a new thread inherits its creator's niceness. It
  // waits for the promise, so that it measures while this thread is niced.
  std::thread other([&niced, niceness, idle] {
    niced.get_future().wait();
    EXPECT_EQ(runtime::thread_niceness(), niceness);
    EXPECT_EQ(runtime::thread_io_idle(), idle);
  });
  {
    runtime::ThreadPriority priority(15, true);
    EXPECT_EQ(runtime::thread_niceness(), 15);
    EXPECT_TRUE(runtime::thread_io_idle());
    niced.set_value();
    // Joined inside the block, so the other thread's checks end before the priority is restored.
    other.join();
    // Field 19 of /proc/PID/stat is the niceness.
    ASSERT_TRUE(runtime::command_succeeded(runtime::run_command(
        "cut -d ' ' -f 19 /proc/self/stat > " + runtime::shell_word(dir_ + "/nice"))));
    EXPECT_EQ(read("nice"), "15\n");
  }
  EXPECT_EQ(runtime::thread_niceness(), niceness);
  EXPECT_EQ(runtime::thread_io_idle(), idle);
  {
    // With false the I/O priority stays as it was.
    runtime::ThreadPriority priority(5, false);
    EXPECT_EQ(runtime::thread_niceness(), 5);
    EXPECT_EQ(runtime::thread_io_idle(), idle);
  }
  EXPECT_EQ(runtime::thread_niceness(), niceness);
}

}  // namespace
