#include "runtime/logfile.hpp"
#include "tests/unit/tempdir.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using LogFileTest = TempDirTest;

TEST_F(LogFileTest, AppendsWithItsModeWhateverTheUmask) {
  std::string path = dir_ + "/log";
  mode_t old_mask = ::umask(0077);
  runtime::LogFile log;
  ASSERT_TRUE(log.open(path, 0640));
  ::umask(old_mask);
  EXPECT_TRUE(log.at_line_start());
  log.write("one\ntw");
  EXPECT_FALSE(log.at_line_start());
  log.write("o\n");
  EXPECT_TRUE(log.at_line_start());
  log.close();
  EXPECT_EQ(log.error(), 0);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);

  // A second log of the same name goes after the first.
  runtime::LogFile again;
  ASSERT_TRUE(again.open(path, 0640));
  again.write("three\n");
  again.close();
  EXPECT_EQ(read("log"), "one\ntwo\nthree\n");
}

TEST_F(LogFileTest, ALinkOrADeviceInItsPlaceIsRefusedAndTheFirstFailureKept) {
  write("target", "keep\n");
  ASSERT_EQ(::symlink((dir_ + "/target").c_str(), (dir_ + "/link").c_str()), 0);
  runtime::LogFile log;
  EXPECT_FALSE(log.open(dir_ + "/link", 0640));
  EXPECT_EQ(log.error(), ELOOP);
  log.write("lost\n");  // passed over, not an error of its own
  EXPECT_EQ(log.error(), ELOOP);
  EXPECT_EQ(read("target"), "keep\n");

  // A hard link to another file, or a file of another owner, would let
  // the log change what is not its own.
  ASSERT_EQ(::link((dir_ + "/target").c_str(), (dir_ + "/hard").c_str()), 0);
  runtime::LogFile hard;
  EXPECT_FALSE(hard.open(dir_ + "/hard", 0640));
  EXPECT_EQ(hard.error(), EPERM);
  EXPECT_EQ(read("target"), "keep\n");
  if (::geteuid() == 0) {
    write("others", "theirs\n");
    ASSERT_EQ(::chown((dir_ + "/others").c_str(), 65534, 65534), 0);
    runtime::LogFile others;
    EXPECT_FALSE(others.open(dir_ + "/others", 0640));
    EXPECT_EQ(others.error(), EPERM);
  }

  runtime::LogFile device;
  EXPECT_FALSE(device.open("/dev/null", 0640));
  EXPECT_EQ(device.error(), EINVAL);

  runtime::LogFile missing;
  EXPECT_FALSE(missing.open(dir_ + "/no/such/log", 0640));
  EXPECT_EQ(missing.error(), ENOENT);
  missing.fail(EIO);
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
