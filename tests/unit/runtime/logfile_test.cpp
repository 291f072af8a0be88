#include "runtime/logfile.hpp"
#include "tests/unit/tempdir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using LogFileTest = TempDirTest;

TEST_F(LogFileTest, MadeNewWithItsModeWhateverTheUmask) {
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
  EXPECT_EQ(read("log"), "one\ntwo\n");

  // In a directory opened already, by its name there.
  int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  runtime::LogFile inside;
  ASSERT_TRUE(inside.create(dir, "second", 0600));
  inside.write("two\n");
  inside.close();
  ::close(dir);
  EXPECT_EQ(read("second"), "two\n");
}

// Nothing that stands at the name is opened: not a log of the same name,
// not a link, not a fifo (whose open would wait for a reader for good).
TEST_F(LogFileTest, WhateverStandsAtItsNameIsNeverOpenedAndTheFirstFailureKept) {
  write("log", "earlier\n");
  write("target", "keep\n");
  ASSERT_EQ(::symlink((dir_ + "/target").c_str(), (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/nowhere").c_str(), (dir_ + "/dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  for (const char *name : {"log", "link", "dangling", "fifo"}) {
    runtime::LogFile log;
    EXPECT_FALSE(log.open(dir_ + "/" + name, 0640)) << name;
    EXPECT_EQ(log.error(), EEXIST) << name;
    log.write("lost\n");  // passed over, not an error of its own
    EXPECT_EQ(log.error(), EEXIST) << name;
  }
  EXPECT_EQ(read("log"), "earlier\n");
  EXPECT_EQ(read("target"), "keep\n");
  struct stat st;
  EXPECT_NE(::lstat((dir_ + "/nowhere").c_str(), &st), 0);

  runtime::LogFile missing;
  EXPECT_FALSE(missing.open(dir_ + "/no/such/log", 0640));
  EXPECT_EQ(missing.error(), ENOENT);
  missing.fail(EIO);
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
