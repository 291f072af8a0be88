/*
 * Tests the running of shell commands whose output goes into a file instead of the program's own
 * streams. A QuietOutput supplies the descriptor and gives the text back, and a QuietRunner runs
 * commands one after another and can be ended from another thread. After end() a runner starts
 * nothing more, so that test comes to it last.
 */
#include "runtime/quietcommand.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(QuietRunner, OutputIntoTheFileGivenStatusAsTheShellRunnerGivesIt) {
  runtime::QuietOutput output;
  runtime::QuietRunner runner;
  // The command's input is empty, so "read" meets the end at once and the line stays empty. The
  // status is a wait status, from which 3 has to be extracted.
  int status = runner.run("echo out; echo err >&2; read line; echo \"stdin [$line]\"; exit 3",
                          output.fd());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  output.write("a line of the program's own\n");
  EXPECT_EQ(runner.run("echo again", output.fd()), 0);
  EXPECT_EQ(output.text(1 << 20), "out\nerr\nstdin []\na line of the program's own\nagain\n");
  // The whole text is 51 bytes, so keeping 6 leaves 45. The note starts on a line of its own
  // although the cut falls inside "err".
  EXPECT_EQ(output.text(6), "out\ner\n(45 more bytes not kept)\n");
}

TEST(QuietRunner, ACommandRunsInAProcessGroupOfItsOwnWithTheSignalsOfARunsEndAtTheirDefault) {
  runtime::QuietOutput output;
  runtime::QuietRunner runner;
  // As while the shell runner runs a command: interrupts ignored by the program.
  struct sigaction ignore = {}, old_int, old_term;
  // An ignored signal stays ignored across exec, so without a reset in the child it would show up
  // in SigIgn.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGTERM, &ignore, &old_term);
  // Each read by the shell's own process (exec: no fork, and no shell
  // waiting with its signals blocked).
  EXPECT_EQ(runner.run("exec grep -E '^Sig(Ign|Blk):' /proc/self/status", output.fd()), 0);
  runtime::QuietOutput ids;
  EXPECT_EQ(runner.run("echo $$; exec ps -o pgid= -p $$", ids.fd()), 0);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  std::string text = output.text(1 << 20);
  std::string both = ids.text(1 << 20);
  // "$$" is the shell's process id, and exec keeps it for ps. A group id equal to it means that
  // the command leads its own group. ps may pad the number, so leading spaces are cut off.
  std::string pid = both.substr(0, both.find('\n'));
  std::string pgid = both.substr(both.find('\n') + 1);
  pgid.erase(0, pgid.find_first_not_of(' '));
  pgid.erase(pgid.find('\n'));
  EXPECT_EQ(pgid, pid);
  EXPECT_NE(pgid, std::to_string(getpgrp()));
  // Neither SIGINT (2) nor SIGTERM (15) ignored, nothing blocked.
  EXPECT_NE(text.find("SigBlk:\t0000000000000000\n"), std::string::npos) << text;
  // "SigIgn:" and the tab are 8 characters, followed by a mask of 16 hex digits. Signal n is bit n
  // - 1: SIGINT is 0x2 and SIGTERM 0x4000.
  std::string ignored = text.substr(text.find("SigIgn:\t") + 8, 16);
  unsigned long long mask = std::stoull(ignored, nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGINT - 1)), 0u) << text;
  EXPECT_EQ(mask & (1ull << (SIGTERM - 1)), 0u) << text;
}

TEST(QuietRunner, EndEndsTheRunningCommandWithWhatItStartedAndEveryLaterOne) {
  runtime::QuietOutput output;
  runtime::QuietRunner runner;
  std::atomic<int> status{0};
  auto began = std::chrono::steady_clock::now();
  std::thread thread([&] { status = runner.run("sleep 29.517 & sleep 29.517; wait", output.fd()); });
  // The child shell, then its two sleeps, have started.
  for (int i = 0; i < 500; ++i) {
    // pgrep compares the whole command line, so it finds the sleeps but not the shell whose longer
    // command line contains their text.
    if (std::system("pgrep -f -x 'sleep 29.517' > /dev/null") == 0)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Called here while run() still blocks on the other thread. The status is read only after the
  // join, when run() has stored it.
  runner.end();
  runner.wait_until_ended();
  thread.join();
  // Less than the 29.517 s of the sleeps, so the command was cut short and did not just finish.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
  EXPECT_TRUE(WIFSIGNALED(status.load()));
  EXPECT_EQ(WTERMSIG(status.load()), SIGTERM);
  // Nothing it started runs on.
  for (int i = 0; i < 100 && std::system("pgrep -f -x 'sleep 29.517' > /dev/null") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(std::system("pgrep -f -x 'sleep 29.517' > /dev/null"), 0);
  // Nothing runs after end().
  EXPECT_EQ(runner.run("echo ran > /dev/null", output.fd()), -1);
  EXPECT_EQ(output.text(1 << 20), "");
}

}  // namespace
