/*
 * Replaces state files and reads them back, checking the content, errno and the names left in the
 * directory. A read gives no value on failure and an empty string for an empty file, so the two
 * stay distinct. Listing the directory shows whether a replace, successful or failed, left any
 * other file behind.
 */
#include "runtime/statefile.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/tempdir.hpp"

namespace {

using StateFileTest = TempDirTest;
using Names = std::vector<std::string>;

TEST_F(StateFileTest, ReplacedWholeAndReadBackLeavingNothingElse) {
  std::string path = dir_ + "/15.0.signed";
  // Cleared first, so that ENOENT below can only come from the read.
  errno = 0;
  EXPECT_EQ(runtime::read_state_file(path), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_TRUE(runtime::replace_state_file(path, "1797872440\n", runtime::Flush::to_disk));
  EXPECT_EQ(runtime::read_state_file(path), "1797872440\n");
  std::string big(200000, 'x');
  // A NUL in the middle would cut the content short if it were handled as a C string.
  big[100] = '\0';
  ASSERT_TRUE(runtime::replace_state_file(path, big, runtime::Flush::not_needed));
  EXPECT_EQ(runtime::read_state_file(path), big);
  ASSERT_TRUE(runtime::replace_state_file(path, "", runtime::Flush::to_disk));
  EXPECT_EQ(runtime::read_state_file(path), "");
  EXPECT_EQ(entries(), Names{"15.0.signed"});
}

TEST_F(StateFileTest, AFailedReplaceKeepsTheOldFileAndLeavesNoOther) {
  std::string path = dir_ + "/state";
  ASSERT_TRUE(runtime::replace_state_file(path, "old\n", runtime::Flush::to_disk));
  // A directory in the file's place cannot be renamed over.
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "/dir/inside").c_str(), 0700), 0);
  EXPECT_FALSE(runtime::replace_state_file(dir_ + "/dir", "new\n", runtime::Flush::to_disk));
  EXPECT_NE(errno, 0);
  EXPECT_FALSE(
      runtime::replace_state_file(dir_ + "/missing/state", "new\n", runtime::Flush::to_disk));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(runtime::read_state_file(path), "old\n");
  EXPECT_EQ(entries(), (Names{"dir", "state"}));
}

TEST_F(StateFileTest, ALinkIsNotFollowed) {
  write("target", "not state\n");
  // The target exists and is readable, so the read can fail only because the name is a link.
  ASSERT_EQ(symlink((dir_ + "/target").c_str(), (dir_ + "/state").c_str()), 0);
  EXPECT_EQ(runtime::read_state_file(dir_ + "/state"), std::nullopt);
  EXPECT_EQ(errno, ELOOP);
}

}  // namespace
