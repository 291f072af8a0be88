#include "packages/build/buildstep.hpp"
#include "runtime/console.hpp"
#include "tests/unit/tempdir.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A home directory with its work directory under a fresh directory, HOME
// pointing at it for the tilde of the command lines; what the build step
// prints goes to the file "console".
class BuildStepTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const char *home = std::getenv("HOME");
    old_home_ = home == nullptr ? "" : home;
    places_ = {dir_ + "/home/.pkgkiln", dir_ + "/home/.pkgkiln/1", dir_ + "/home",
               dir_ + "/home/.pkgkiln/15.0/system/hello/"};
    ASSERT_EQ(::mkdir(places_.home.c_str(), 0700), 0);
    ASSERT_EQ(::setenv("HOME", places_.home.c_str(), 1), 0);
  }
  void TearDown() override {
    ::setenv("HOME", old_home_.c_str(), 1);
    ::unsetenv("PKGKILN_UNCONFINED");
    TempDirTest::TearDown();
  }

  // run_build of NAME with its output in the file "console".
  bool build(const std::string &SBCMD, const std::string &NAME = "hello") {
    runtime::console_flush();
    int saved = ::dup(1);
    int console = ::open((dir_ + "/console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(console, 1);
    ::close(console);
    bool built = packages::run_build(SBCMD, NAME, places_);
    runtime::console_flush();
    ::dup2(saved, 1);
    ::close(saved);
    return built;
  }

  // The work directory with the recipe directory in it, as root's umask 077
  // leaves them.
  void make_work_directory() {
    std::string path;
    for (const char *part : {"/home/.pkgkiln", "/15.0", "/system", "/hello"}) {
      path += part;
      ASSERT_EQ(::mkdir((dir_ + path).c_str(), 0700), 0) << path;
    }
  }

  bool exists(const std::string &name) { return ::access((dir_ + "/" + name).c_str(), F_OK) == 0; }

  std::string old_home_;
  packages::BuildPlaces places_;
};

TEST_F(BuildStepTest, RefusalLineWhenTheBuildAreaCannotBeMade) {
  // No work directory: the build area cannot be made in it.
  EXPECT_FALSE(build("touch " + dir_ + "/ran"));
  EXPECT_EQ(read("console"), "Cannot confine the build of hello: mkdir " + places_.TEMPDIR +
                                 ": No such file or directory.\n");
  EXPECT_FALSE(exists("ran"));
}

TEST_F(BuildStepTest, RefusalLineWhenAStepInsideTheNamespacesFails) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "namespaces and mounts need root";
  make_work_directory();
  // A home directory that is not there, on the read-only root: no mount
  // point can be made for the private home.
  places_.home = "/pkgkiln-unit-no-such-home";
  ASSERT_NE(::access(places_.home.c_str(), F_OK), 0);
  EXPECT_FALSE(build("touch " + dir_ + "/ran"));
  EXPECT_EQ(read("console"), "Cannot confine the build of hello: mkdir " + places_.home +
                                 ": Read-only file system.\n");
  EXPECT_FALSE(exists("ran"));
  EXPECT_NE(::access(places_.home.c_str(), F_OK), 0);
}

TEST_F(BuildStepTest, OnlyThePackageFilesOfNameComeOutOfThePrivateHome) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "namespaces and mounts need root";
  make_work_directory();
  write("home/hello-1.0-noarch-1sb.tgz", "older\n");
  EXPECT_TRUE(build("echo new > ~/hello-1.0-noarch-1sb.tgz && echo other > "
                    "~/hello-extra-1.0-noarch-1sb.tgz && echo note > ~/notes && "
                    "ln -s /etc/passwd ~/hello-2.0-noarch-1sb.tgz"));
  EXPECT_EQ(read("console"), "");
  EXPECT_EQ(read("home/hello-1.0-noarch-1sb.tgz"), "new\n");
  EXPECT_FALSE(exists("home/hello-extra-1.0-noarch-1sb.tgz"));
  EXPECT_FALSE(exists("home/notes"));
  EXPECT_FALSE(exists("home/hello-2.0-noarch-1sb.tgz"));
  // The rest stays in the private home, for the removal of the build area.
  EXPECT_EQ(read("home/.pkgkiln/1/.home/notes"), "note\n");
  struct stat st;
  ASSERT_EQ(::stat(places_.TEMPDIR.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700U);
}

TEST_F(BuildStepTest, FailedBuildSaysSoAndStillBringsOutItsPackageFile) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "namespaces and mounts need root";
  make_work_directory();
  EXPECT_FALSE(build("echo half > ~/hello-1.0-noarch-1sb.tgz; exit 2"));
  EXPECT_EQ(read("console"), "Build of hello failed.\n");
  EXPECT_EQ(read("home/hello-1.0-noarch-1sb.tgz"), "half\n");
}

TEST_F(BuildStepTest, UnconfinedRunsTheCommandAsBefore) {
  ASSERT_EQ(::setenv("PKGKILN_UNCONFINED", "1", 1), 0);
  make_work_directory();
  EXPECT_TRUE(build("echo out > ~/notes"));
  EXPECT_EQ(read("home/notes"), "out\n");
  EXPECT_FALSE(exists("home/.pkgkiln/1"));  // no build area made
  EXPECT_FALSE(build("exit 1"));
  EXPECT_EQ(read("console"), "Build of hello failed.\n");
}

}  // namespace
