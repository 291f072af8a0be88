#include "runtime/relay.hpp"
#include "runtime/shell.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using runtime::shell_word;

// A command run with a log, the test's standard output and error in the
// files "stdout" and "stderr".
class RelayTest : public TempDirTest {
protected:
  int run_logged(const std::string &command_line, runtime::LogFile &log) {
    Capture out(STDOUT_FILENO, dir_ + "/stdout");
    Capture err(STDERR_FILENO, dir_ + "/stderr");
    return runtime::run_command(command_line, {{}, &log});
  }
};

TEST_F(RelayTest, EachStreamGetsItsOwnOutputAndTheLogBothAsTheyCame) {
  runtime::LogFile log;
  ASSERT_TRUE(log.open(dir_ + "/log", 0640));
  // Each write waits until the one before it is in the log.
  auto after = [this](const std::string &text) {
    return "until grep -q " + text + " " + shell_word(dir_ + "/log") + "; do sleep 0.01; done; ";
  };
  int status = run_logged("echo out1; " + after("out1") + "echo err1 >&2; " + after("err1") +
                              "printf out2; " + after("out2") +
                              "head -c 200000 /dev/zero | tr '\\0' e >&2; exit 3",
                          log);
  log.close();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  std::string big(200000, 'e');
  EXPECT_EQ(read("stdout"), "out1\nout2");
  EXPECT_EQ(read("stderr"), "err1\n" + big);
  EXPECT_EQ(read("log"), "out1\nerr1\nout2" + big);
  EXPECT_EQ(log.error(), 0);
}

TEST_F(RelayTest, TheRelayEndsWithTheCommandNotWithWhatItLeftRunning) {
  runtime::LogFile log;
  ASSERT_TRUE(log.open(dir_ + "/log", 0640));
  // The sleeper keeps both pipes open long after the shell has ended.
  int status = run_logged("echo before; sleep 600 & echo $! > " + shell_word(dir_ + "/pid"), log);
  EXPECT_TRUE(runtime::command_succeeded(status));
  EXPECT_EQ(read("log"), "before\n");
  pid_t sleeper = std::stoi(read("pid"));
  EXPECT_EQ(::kill(sleeper, SIGKILL), 0);
}

TEST_F(RelayTest, ALogThatCannotBeWrittenTakesNothingFromTheStreams) {
  runtime::LogFile log;
  ASSERT_TRUE(log.open(dir_ + "/log", 0640));
  // Files of this process may not grow beyond 8 bytes: the log's write
  // fails with EFBIG, the pipes and the test's streams are no files.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = {8, old_limit.rlim_max};
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  int status;
  {
    Capture out(STDOUT_FILENO, dir_ + "/stdout");
    Capture err(STDERR_FILENO, dir_ + "/stderr");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    status = runtime::run_command("echo 0123456789; echo more; echo error >&2", {{}, &log});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
  }
  std::signal(SIGXFSZ, old_handler);
  log.close();
  EXPECT_TRUE(runtime::command_succeeded(status));
  EXPECT_EQ(log.error(), EFBIG);
  EXPECT_EQ(read("log").size(), 8U);
}

TEST_F(RelayTest, WithoutALogTheCommandWritesToTheStreamsItself) {
  int status;
  {
    Capture out(STDOUT_FILENO, dir_ + "/stdout");
    status = runtime::run_command("echo \"$(readlink /proc/$$/fd/1)\" > " + shell_word(dir_ + "/fd1"),
                                  {{}, nullptr});
  }
  EXPECT_TRUE(runtime::command_succeeded(status));
  EXPECT_EQ(read("fd1"), dir_ + "/stdout\n");
}

}  // namespace

namespace {

using RelaySideBySideTest = TempDirTest;

TEST_F(RelaySideBySideTest, RelaysOnSeveralThreadsAllSeeTheirCommandsEnd) {
  // Eight commands that end together: the one child signal that tells of
  // several ends is read by one relay only; each still ends with its own
  // command and logs all of its output.
  constexpr int count = 8;
  std::vector<runtime::LogFile> logs(count);
  std::vector<int> results(count, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(logs[i].open(dir_ + "/log" + std::to_string(i), 0640));
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([i, &logs, &results] {
      runtime::CommandExtras extras{{}, &logs[i], true};
      results[i] = runtime::run_command("sleep 0.3; echo out " + std::to_string(i) +
                                        "; echo err >&2", extras);
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  for (int i = 0; i < count; ++i) {
    logs[i].close();
    EXPECT_TRUE(runtime::command_succeeded(results[i])) << i;
    EXPECT_EQ(read("log" + std::to_string(i)), "out " + std::to_string(i) + "\nerr\n") << i;
  }
}

TEST_F(RelaySideBySideTest, AQuietCommandWritesToItsLogAlone) {
  runtime::LogFile log;
  ASSERT_TRUE(log.open(dir_ + "/log", 0640));
  int status;
  {
    Capture out(STDOUT_FILENO, dir_ + "/stdout");
    Capture err(STDERR_FILENO, dir_ + "/stderr");
    status = runtime::run_command("echo out; echo err >&2", {{}, &log, true});
  }
  log.close();
  EXPECT_TRUE(runtime::command_succeeded(status));
  EXPECT_EQ(read("log"), "out\nerr\n");
  EXPECT_EQ(read("stdout"), "");
  EXPECT_EQ(read("stderr"), "");
}

}  // namespace
