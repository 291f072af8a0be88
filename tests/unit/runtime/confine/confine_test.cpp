/*
 * Runs real shell commands through run_confined and judges, from inside and from outside, what
 * they could see, change and return. SetUp lays out a home, work directory, build area, private
 * home and recipe in a temporary directory, and where() hands these over together with limits_.
 * The longer scripts start with set -e, so a plain test that fails ends them with a nonzero
 * status. An empty refusal tells that the confinement was set up and the status is the command's
 * own.
 */
#include "runtime/confine/confine.hpp"
#include "runtime/shell.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/signalstate.hpp"
#include "tests/unit/tempdir.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using runtime::shell_word;

// The places of a build under a fresh directory of /tmp, as pkgkiln makes
// them: HOME/.pkgkiln/1 the build area, with the private home in it.
class ConfineTest : public TempDirTest {
protected:
  // The skip returns from SetUp before a place is made, and the test body then does not run.
  void SetUp() override {
    TempDirTest::SetUp();
    if (::geteuid() != 0)
      GTEST_SKIP() << "namespaces and mounts need root";
    home_ = dir_ + "/home";
    work_ = home_ + "/.pkgkiln";
    area_ = work_ + "/1";
    private_home_ = area_ + "/.home";
    recipe_ = work_ + "/15.0/system/hello";
    // Listed parents first, because mkdir makes one level at a time.
    for (const std::string &path : {home_, work_, area_, private_home_, work_ + "/15.0",
                                    work_ + "/15.0/system", recipe_})
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    // As the build step gives them to the build's root.
    for (const std::string &path : {area_, private_home_})
      ASSERT_EQ(::chown(path.c_str(), first_id, first_id), 0) << path;
    // The recipe is not handed to the build's ids, so they reach it only through the permissions
    // for others, which mode 0700 would deny.
    ASSERT_EQ(::chmod(recipe_.c_str(), 0755), 0);
    // The two keep files mark places the view has to hide: the real home and the work directory.
    write("home/keep", "keep\n");
    write("home/.pkgkiln/keep", "keep\n");
    write("home/.pkgkiln/15.0/system/hello/README", "hello\n");
  }

  // The members are filled by position, with the private home straight after the real one. limits_
  // is read at each call, so a test can change it before it runs a command.
  runtime::Confinement where() const {
    return {home_, private_home_, work_, area_, recipe_, limits_};
  }

  runtime::ConfinedRun run(const std::string &command_line) {
    return runtime::run_confined(command_line, where());
  }

  // The id outside that is 0 inside; with 65536 ids the range ends at 2147418111. It has to agree
  // with the first id limits_ has by default, or SetUp would give the build area to ids the build
  // does not own.
  static constexpr unsigned first_id = 2147352576;
  std::string home_, work_, area_, private_home_, recipe_;
  runtime::BuildLimits limits_;
};

TEST_F(ConfineTest, RefusalNamesTheStepAndTheSystemsMessage) {
  ASSERT_EQ(::rmdir(private_home_.c_str()), 0);
  // The command would leave a file behind, so its absence below shows that the refusal came before
  // the command.
  runtime::ConfinedRun result = run("touch " + shell_word(dir_ + "/ran"));
  EXPECT_EQ(result.refusal, "open_tree " + private_home_ + ": No such file or directory");
  // The refused run still carries an ordinary exit status, 127, so refusal and not the status is
  // what tells it from a command that ended so itself.
  EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 127);
  EXPECT_NE(::access((dir_ + "/ran").c_str(), F_OK), 0);
}

// Starting 100 below 4294967295 leaves room for about a hundred ids, far fewer than the 65536 of a
// map, so the range runs past 32 bits.
TEST_F(ConfineTest, AStepOfTheBuildsUserNamespaceRefusedRunsNothing) {
  // Ids past the last valid one: the kernel takes no such map.
  limits_.first_id = 4294967295U - 100;
  runtime::ConfinedRun result = run("touch " + shell_word(area_ + "/ran"));
  EXPECT_EQ(result.refusal, "write uid_map: Invalid argument");
  EXPECT_NE(::access((area_ + "/ran").c_str(), F_OK), 0);
}

TEST_F(ConfineTest, TheBuildIsRootOfItsOwnIdsInASessionOfItsOwnAndNobodyOutside) {
  // A map line holds the first id inside, the first id outside and the count. Fields 5 to 7 of
  // /proc/self/stat are process group, session and terminal: the session has to equal the group
  // and the terminal has to be 0. Seccomp 2 means that a filter is in force.
  std::string script =
      "set -e\n"
      "[ \"$(id -u):$(id -g):$(id -G)\" = 0:0:0 ]\n"
      "[ \"$(tr -s ' ' < /proc/self/uid_map)\" = ' 0 2147352576 65536' ]\n"
      "[ \"$(tr -s ' ' < /proc/self/gid_map)\" = ' 0 2147352576 65536' ]\n"
      // Its own build area; the system's files are nobody's to it.
      "[ \"$(stat -c %u:%g " + shell_word(area_) + ")\" = 0:0 ]\n"
      "[ \"$(stat -c %U /etc/passwd)\" = nobody ]\n"
      "! cat /etc/shadow >/dev/null 2>&1\n"
      // A session of its own without terminal; standard input /dev/null.
      "set -- $(cut -d' ' -f5-7 /proc/self/stat)\n"
      "[ \"$2 $3\" = \"$1 0\" ]\n"
      "[ \"$(readlink /proc/self/fd/0)\" = /dev/null ]\n"
      "[ ! -e /dev/tty ]\n"
      "grep -q '^Seccomp:.2$' /proc/self/status\n"
      "grep -q '^Max processes *4096 *4096 ' /proc/self/limits\n"
      "! ls /proc/1/fd >/dev/null 2>&1\n"
      "[ \"$(grep -o 'size=[0-9]*k' /proc/self/mountinfo | sort -u | wc -l)\" -ge 1 ]\n";
  runtime::ConfinedRun result = run(script);
  EXPECT_EQ(result.refusal, "");
  EXPECT_TRUE(runtime::command_succeeded(result.status)) << result.status;
}

TEST_F(ConfineTest, WritesReachOnlyTheBuildAreaAndThePrivateHomeAndNoProcessOutside) {
  // dir_.substr(5) cuts "/tmp/" off, so the temporary directory has to lie directly in /tmp, where
  // its name is to be the one entry. The last command is negated and gives the script its status,
  // which is therefore 0 only if that write fails.
  std::string script =
      "set -e\n"
      "echo area > " + shell_word(area_ + "/made") + "\n"
      "echo home > " + shell_word(home_ + "/made") + "\n"
      "[ ! -e " + shell_word(home_ + "/keep") + " ]\n"
      // Of the work directory only the recipe and the build area show; the
      // recipe read-only.
      "[ \"$(ls -A " + shell_word(work_) + ")\" = \"$(printf '1\\n15.0')\" ]\n"
      "[ \"$(cat " + shell_word(recipe_ + "/README") + ")\" = hello ]\n"
      "! echo changed 2>/dev/null > " + shell_word(recipe_ + "/README") + "\n"
      "! touch " + shell_word(work_ + "/keep") + " 2>/dev/null\n"
      "! touch /etc/pkgkiln-unit-canary 2>/dev/null\n"
      "! touch " + shell_word(dir_ + "/outside") + " 2>/dev/null\n"
      "[ \"$(ls -A /tmp)\" = " + shell_word(dir_.substr(5)) + " ]\n"
      "echo scratch > /tmp/scratch\n"
      "[ \"$(ls -A /dev)\" = \"$(printf '%s\\n' fd full null ptmx pts random shm stderr stdin stdout urandom zero)\" ]\n"
      "[ \"$(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ')\" = lo ]\n"
      "python3 -c 'import os, pty; m, s = pty.openpty(); assert os.ttyname(s) == \"/dev/pts/0\"'\n"
      // The init is the first process; this test's is out of sight.
      "[ -d /proc/1 ] && [ ! -e /proc/" + std::to_string(::getpid()) + " ]\n"
      "! echo pkgkiln 2>/dev/null > /proc/sys/kernel/domainname\n";
  runtime::ConfinedRun result = run(script);
  EXPECT_EQ(result.refusal, "");
  EXPECT_TRUE(runtime::command_succeeded(result.status)) << result.status;
  // What the build wrote to its home path lies in the private home outside, and the real home has
  // no such file.
  EXPECT_EQ(read("home/.pkgkiln/1/made"), "area\n");
  EXPECT_EQ(read("home/.pkgkiln/1/.home/made"), "home\n");
  EXPECT_NE(::access((home_ + "/made").c_str(), F_OK), 0);
  EXPECT_EQ(read("home/.pkgkiln/keep"), "keep\n");
  EXPECT_NE(::access("/tmp/scratch", F_OK), 0);
}

TEST_F(ConfineTest, UnderAStrictUmaskTheBuildStillReachesItsRecipeAndBuildArea) {
  // The places the view makes for them are searchable whatever the umask;
  // the command itself keeps the program's.
  mode_t was = ::umask(077);
  // The umask belongs to the whole process, so it is put back straight after the run, ahead of the
  // checks.
  runtime::ConfinedRun result = run("set -e\n"
                                    "cat " + shell_word(recipe_ + "/README") + " >/dev/null\n"
                                    "touch " + shell_word(area_ + "/made") + "\n"
                                    "[ \"$(umask)\" = 0077 ]\n");
  ::umask(was);
  EXPECT_EQ(result.refusal, "");
  EXPECT_TRUE(runtime::command_succeeded(result.status)) << result.status;
}

TEST_F(ConfineTest, NoCapabilityToUndoIt) {
  // chown, dac_override, fowner, fsetid, setgid, setuid, sys_chroot, setfcap.
  std::string script = "grep -E '^(CapInh|CapPrm|CapEff|CapBnd|CapAmb|NoNewPrivs):' /proc/self/status > " +
                       shell_word(area_ + "/status");
  // grep reads its own status, so the sets are those a program started by the build's shell has.
  // They go to a file in the build area, which can be read from outside afterwards.
  runtime::ConfinedRun result = run(script);
  EXPECT_TRUE(runtime::command_succeeded(result.status));
  // Low byte db is bits 0, 1, 3, 4, 6 and 7, from chown to setuid; bit 18 is sys_chroot and bit 31
  // setfcap. The bounding set is equal, so no exec can gain more.
  EXPECT_EQ(read("home/.pkgkiln/1/status"), "CapInh:\t0000000000000000\n"
                                            "CapPrm:\t00000000800400db\n"
                                            "CapEff:\t00000000800400db\n"
                                            "CapBnd:\t00000000800400db\n"
                                            "CapAmb:\t0000000000000000\n"
                                            "NoNewPrivs:\t1\n");
}

TEST_F(ConfineTest, StatusAndSignalsAsRunCommandGivesThem) {
  // This is the raw wait status; a shell ending with exit 1 would give 256.
  EXPECT_EQ(run("").status, 1);
  runtime::ConfinedRun failed = run("exit 3");
  EXPECT_TRUE(WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 3);
  // Taken before the runs, to be compared with the state the command starts in and with this
  // process's own state at the end.
  std::string before = signal_state("/proc/self/status");
  runtime::ConfinedRun copied = run("cat /proc/self/status > " + shell_word(area_ + "/status"));
  EXPECT_TRUE(runtime::command_succeeded(copied.status));
  EXPECT_EQ(signal_state(area_ + "/status"), before);
  // The shell signals its parent first and then itself. The status has to be the shell's death by
  // SIGINT, so the parent must outlive its signal; the sleep is reached only if the shell
  // survives.
  runtime::ConfinedRun interrupted = run("kill -INT $PPID; kill -INT $$; sleep 5");
  EXPECT_TRUE(WIFSIGNALED(interrupted.status) && WTERMSIG(interrupted.status) == SIGINT);
  EXPECT_EQ(signal_state("/proc/self/status"), before);
}

}  // namespace

namespace {

TEST_F(ConfineTest, TheConfinedCommandGetsItsVariablesAndItsOutputIsLogged) {
  runtime::LogFile log;
  ASSERT_TRUE(log.open(dir_ + "/log", 0640));
  runtime::ConfinedRun result;
  {
    // The captures last to the end of the block, and the files are read only after it.
    Capture out(STDOUT_FILENO, dir_ + "/stdout");
    Capture err(STDERR_FILENO, dir_ + "/stderr");
    // The sleep left behind still holds both output streams, so a run that waited for their end
    // would take ten minutes. The variable's value looks like shell code and has to arrive
    // unexpanded.
    result = runtime::run_confined("echo \"$PKGKILN_UNIT_OPTION\"; echo inside >&2; "
                                   "sleep 600 </dev/null & exit 4",
                                   where(),
                                   {{"PKGKILN_UNIT_OPTION=$(x) 'y'"}, &log});
  }
  log.close();
  EXPECT_EQ(result.refusal, "");
  EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 4);
  EXPECT_EQ(read("stdout"), "$(x) 'y'\n");
  EXPECT_EQ(read("stderr"), "inside\n");
  // The log gets both streams, in the order they were written.
  EXPECT_EQ(read("log"), "$(x) 'y'\ninside\n");
}

}  // namespace
