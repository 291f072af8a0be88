/*
 * Runs real commands and checks their wait statuses, their quoting, their environment and the
 * signal state around them. Most tests let the command write into the fixture's temporary
 * directory and then read that file back, since the status alone can't show what the command
 * received. Results are raw wait statuses, to be taken apart with the W macros or the unit's own
 * predicates. Signal state is compared as text from /proc, taken before, during and after a
 * command.
 */
#include "runtime/shell.hpp"
#include "tests/unit/signalstate.hpp"
#include "tests/unit/tempdir.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ShellTest = TempDirTest;

TEST_F(ShellTest, HostileValueComesBackAsOneLiteralArgument) {
  // Values that a shell would split, expand or run if the quoting failed. Those with touch would
  // leave the file pwned behind, which is looked for after the loop.
  const std::string values[] = {
      "a b", "it's", "$HOME", "a;touch " + dir_ + "/pwned", "`touch " + dir_ + "/pwned`",
      "$(touch " + dir_ + "/pwned)", "line\nnext", "'", "''", "\\'", "-n", "", "*", "~",
      "a\tb > c & d | e", "\xff\x80",
  };
  for (const std::string &value : values) {
    std::string out = dir_ + "/out";
    // printf repeats its format for every argument, so the bars count the arguments: "a b" must
    // give "a b|", while a split value would give "a|b|".
    int result = runtime::run_command("printf '%s|' " + runtime::shell_word(value) + " > " +
                                      runtime::shell_word(out));
    EXPECT_TRUE(runtime::command_succeeded(result));
    EXPECT_EQ(read("out"), value + "|") << "value: " << value;
  }
  EXPECT_NE(access((dir_ + "/pwned").c_str(), F_OK), 0);
}

TEST(Shell, WordQuoting) {
  EXPECT_EQ(runtime::shell_word("abc"), "'abc'");
  EXPECT_EQ(runtime::shell_word(""), "''");
  // A single quote can't stand inside single quotes, so the word is closed, an escaped quote is
  // added and the word is opened again.
  EXPECT_EQ(runtime::shell_word("it's"), "'it'\\''s'");
}

TEST(Shell, Results) {
  // This is the plain number 1, not a wait status for exit code 1, which would be 256 on Linux.
  EXPECT_EQ(runtime::run_command(""), 1);
  int ok = runtime::run_command("true");
  EXPECT_TRUE(WIFEXITED(ok) && WEXITSTATUS(ok) == 0);
  int failed = runtime::run_command("exit 3");
  EXPECT_TRUE(WIFEXITED(failed) && WEXITSTATUS(failed) == 3);
  EXPECT_FALSE(runtime::command_succeeded(failed));
  int missing = runtime::run_command("no-such-command-here 2>/dev/null");
  EXPECT_TRUE(WIFEXITED(missing) && WEXITSTATUS(missing) == 127);
  // $$ is the shell's own process, so the shell itself dies by the signal and the status shows a
  // signal, not an exit code such as 143.
  int killed = runtime::run_command("kill -TERM $$");
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGTERM);
  EXPECT_FALSE(runtime::command_succeeded(killed));
}

TEST_F(ShellTest, SignalsWhileACommandRuns) {
  // The command starts with the program's own dispositions and mask ...
  std::string before = signal_state("/proc/self/status");
  int result = runtime::run_command("cat /proc/self/status > " +
                                    runtime::shell_word(dir_ + "/status"));
  EXPECT_TRUE(runtime::command_succeeded(result));
  EXPECT_EQ(signal_state(dir_ + "/status"), before);
  // ... an interrupt stops it and not the program ...
  int interrupted = runtime::run_command("kill -INT $PPID; kill -INT $$; sleep 5");
  // The command interrupts the test program first, through $PPID, and then itself. Getting here at
  // all shows that the program outlived its signal.
  EXPECT_TRUE(WIFSIGNALED(interrupted) && WTERMSIG(interrupted) == SIGINT);
  // ... and the program's own state is restored afterwards.
  EXPECT_EQ(signal_state("/proc/self/status"), before);
}

TEST(Shell, IgnoredChildSignalLosesTheStatus) {
  // With SIGCHLD ignored the kernel discards the statuses of ended children, so waiting finds none
  // and the result is -1.
  signal(SIGCHLD, SIG_IGN);
  int result = runtime::run_command("exit 0");
  // The default comes back before the check, since the disposition belongs to the whole process
  // and later tests need their statuses.
  signal(SIGCHLD, SIG_DFL);
  EXPECT_EQ(result, -1);
}

}  // namespace

namespace {

using ShellExtrasTest = TempDirTest;

TEST_F(ShellExtrasTest, TheCommandsOwnVariablesTakeThePlaceOfThoseOfTheProgram) {
  ASSERT_EQ(::setenv("PKGKILN_UNIT_KEPT", "kept", 1), 0);
  ASSERT_EQ(::setenv("PKGKILN_UNIT_OWN", "program's", 1), 0);
  std::string value = "a b 'c' \"d\" $(touch " + dir_ + "/pwned) `x` \\ ;|&";
  int result = runtime::run_command(
      "printf '%s|%s|%s|%s' \"$PKGKILN_UNIT_KEPT\" \"$PKGKILN_UNIT_OWN\" \"$PKGKILN_UNIT_NEW\" "
      "\"$(env | grep -c '^PKGKILN_UNIT_OWN=')\" > " + runtime::shell_word(dir_ + "/out"),
      {{"PKGKILN_UNIT_OWN=" + value, "PKGKILN_UNIT_NEW="}, nullptr});
  ::unsetenv("PKGKILN_UNIT_KEPT");
  ::unsetenv("PKGKILN_UNIT_OWN");
  EXPECT_TRUE(runtime::command_succeeded(result));
  // The four fields are the inherited variable, the replaced one, the new empty one and the number
  // of PKGKILN_UNIT_OWN entries. A count of 1 shows that the program's entry was replaced and not
  // merely joined by a second one.
  EXPECT_EQ(read("out"), "kept|" + value + "||1");
  EXPECT_NE(access((dir_ + "/pwned").c_str(), F_OK), 0);
  // The program's own environment is left as it was.
  EXPECT_EQ(std::getenv("PKGKILN_UNIT_NEW"), nullptr);
}

}  // namespace

namespace {

using ShellSideBySideTest = TempDirTest;

TEST_F(ShellSideBySideTest, CommandsOnSeveralThreadsEachWithTheProgramsStateRestoredAtTheEnd) {
  // Commands that start and end at different times on four threads: every
  // one ignores nothing the program does not, and the program's own state
  // comes back only after the last one.
  std::string before = signal_state("/proc/self/status");
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element and nothing moves.
  std::vector<int> results(4, -1);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([this, i, &results] {
      std::string status = runtime::shell_word(dir_ + "/status" + std::to_string(i));
      // The sleeps last 0.1 to 0.4 seconds, so the commands overlap and end one after another.
      // Each reads its state only after its sleep, when shorter commands may already have ended.
      results[i] = runtime::run_command("sleep 0." + std::to_string(i + 1) + "; cat /proc/self/status > " +
                                        status);
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(runtime::command_succeeded(results[i])) << i;
    EXPECT_EQ(signal_state(dir_ + "/status" + std::to_string(i)), before) << i;
  }
  EXPECT_EQ(signal_state("/proc/self/status"), before);
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  // Had a later command saved the state an earlier one had set, SIGINT could be left ignored here.
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(ShellSideBySideTest, AProgramRunsByItsWordsFoundOnThePathWithoutAShell) {
  std::string out = dir_ + "/out";
  // The word after the script becomes $0, here the output file, and the rest become "$@". The four
  // arguments give four bars, the empty last one a bar of its own.
  int result = runtime::run_program({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$HOME",
                                     "`x`", ""});
  EXPECT_TRUE(runtime::command_succeeded(result));
  EXPECT_EQ(read("out"), "a b|$HOME|`x`||");
  int missing = runtime::run_program({"no-such-program-here"});
  EXPECT_TRUE(WIFEXITED(missing) && WEXITSTATUS(missing) == 127);
  int failed = runtime::run_program({"false"});
  EXPECT_FALSE(runtime::command_succeeded(failed));
  EXPECT_EQ(runtime::run_program({}), 1);
  int interrupted = runtime::run_program({"sh", "-c", "kill -INT $$"});
  EXPECT_TRUE(runtime::command_interrupted(interrupted));
  // A command ended by SIGTERM was ended by a signal too, but doesn't count as interrupted.
  EXPECT_FALSE(runtime::command_interrupted(runtime::run_command("kill -TERM $$")));
  EXPECT_FALSE(runtime::command_interrupted(failed));
}

}  // namespace
