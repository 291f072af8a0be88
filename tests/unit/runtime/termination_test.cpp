#include "runtime/termination.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/iofailure.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/shell.hpp"
#include "tests/unit/tempdir.hpp"

namespace {

class TerminationTest : public TempDirTest {
protected:
  // The wait status of a child process that runs step and exits with 0.
  template <typename Step>
  int in_child(Step step) {
    pid_t pid = fork();
    if (pid == 0) {
      step();
      _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
  }

  bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

};

bool ended_by(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

TEST_F(TerminationTest, ASignalWhileAGuardLivesIsNotedAndEndsTheRunAtTheNextPointAfterTheRemoval) {
  std::string removed = dir_ + "/removed";
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    unlink(removed.c_str());
    int status = in_child([&] {
      runtime::LeftoverGuard guard;
      guard.guard([&] { (void)!std::system(("touch " + removed).c_str()); });
      raise(signal);  // noted only: the run goes on
      if (exists(removed))
        _exit(3);
      runtime::end_if_signalled();
      _exit(4);  // not reached
    });
    EXPECT_TRUE(ended_by(status, signal)) << "signal " << signal << ", status " << status;
    EXPECT_TRUE(exists(removed)) << signal;
  }
}

TEST_F(TerminationTest, TheLastGuardPutsTheDispositionsBackAndEndsByASignalNotedMeanwhile) {
  int status = in_child([] {
    {
      runtime::LeftoverGuard outer;
      {
        runtime::LeftoverGuard inner;
        raise(SIGTERM);
      }
      // An older guard still lives: nothing ends yet.
      struct sigaction now;
      sigaction(SIGTERM, nullptr, &now);
      if (now.sa_handler == SIG_DFL)
        _exit(3);
    }
    _exit(4);  // not reached: the last guard ended the run
  });
  EXPECT_TRUE(ended_by(status, SIGTERM)) << status;

  status = in_child([] {
    { runtime::LeftoverGuard guard; }
    struct sigaction now;
    sigaction(SIGTERM, nullptr, &now);
    _exit(now.sa_handler == SIG_DFL ? 0 : 3);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TerminationTest, WithoutAGuardNothingChanges) {
  int status = in_child([] {
    runtime::end_if_signalled(W_EXITCODE(0, SIGINT));
    _exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TerminationTest, APrivateDirectoryIsRemovedWhenTheRunIsEndedWhileItsCommandRuns) {
  // The command ends the program (SIGTERM, as a kill of the run would), or
  // is itself ended by an interrupt.
  const std::string commands[] = {"kill -TERM $PPID; sleep 0.2", "kill -INT $$"};
  const int signals[] = {SIGTERM, SIGINT};
  for (int i = 0; i < 2; ++i) {
    int status = in_child([&] {
      runtime::PrivateDirectory home(dir_, "gnupg.");
      (void)runtime::run_command(commands[i]);
      _exit(3);  // not reached
    });
    EXPECT_TRUE(ended_by(status, signals[i])) << commands[i] << ": " << status;
    EXPECT_TRUE(entries().empty()) << commands[i];
  }
}

TEST_F(TerminationTest, TheIoFailureReportRemovesWhatGuardsHold) {
  int status = in_child([&] {
    runtime::PrivateDirectory home(dir_, "gnupg.");
    (void)!freopen("/dev/null", "w", stderr);  // the report itself is not the point
    runtime::io_failure(ENOENT);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 217) << status;
  EXPECT_TRUE(entries().empty());
}

}  // namespace
