#include "runtime/rootonly.hpp"
#include "tests/unit/tempdir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using RootOnlyTest = TempDirTest;

TEST_F(RootOnlyTest, OwnedByRootAndWritableByNeitherGroupNorOthers) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "files owned by others need root";
  struct Case {
    uid_t owner;
    mode_t mode;
    bool only_root;
  } cases[] = {
      {0, 0644, true},  {0, 0755, true},  {0, 0600, true},  {0, 0444, true},
      {0, 0664, false}, {0, 0646, false}, {0, 0777, false}, {0, 01777, false},
      {65534, 0644, false}, {65534, 0600, false},
  };
  std::string path = write("file", "x");
  for (const Case &c : cases) {
    ASSERT_EQ(::chown(path.c_str(), c.owner, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    int error = -1;
    EXPECT_EQ(runtime::only_root_may_change(path, error), c.only_root)
        << "owner " << c.owner << " mode " << std::oct << c.mode;
    EXPECT_EQ(error, 0);
  }
  int error = 0;
  EXPECT_FALSE(runtime::only_root_may_change(dir_ + "/missing", error));
  EXPECT_EQ(error, ENOENT);
}

// The system's own directories are root's all the way up; a place under
// the world-writable /tmp is not, however its own modes are, and a link is
// judged by where it leads.
TEST_F(RootOnlyTest, APlaceIsRootsOnlyWhenEveryDirectoryUpToTheRootIs) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a directory of root's needs root";
  struct Case {
    std::string path;
    bool only_root;
  } cases[] = {
      {"/", true},
      {"/usr/bin", true},
      {"/usr/bin/", true},
      {dir_, false},
      {dir_ + "/inside", false},
      {dir_ + "/to-usr", true},
      {dir_ + "/to-inside", false},
  };
  ASSERT_EQ(::mkdir((dir_ + "/inside").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/usr", (dir_ + "/to-usr").c_str()), 0);
  ASSERT_EQ(::symlink("inside", (dir_ + "/to-inside").c_str()), 0);
  for (const Case &c : cases) {
    int error = -1;
    EXPECT_EQ(runtime::only_root_may_change_place(c.path, error), c.only_root) << c.path;
    EXPECT_EQ(error, 0) << c.path;
  }
  int error = 0;
  EXPECT_FALSE(runtime::only_root_may_change_place(dir_ + "/missing/deeper", error));
  EXPECT_EQ(error, ENOENT);
}

}  // namespace

namespace {

// What open_root_only_place hands on is the directory it checked: a
// directory opened in its parent, itself and not a link.
TEST_F(RootOnlyTest, APlaceIsOpenedFromTheRootDownItselfAndNotALink) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a directory of root's needs root";
  int error = -1;
  runtime::Descriptor usr = runtime::open_root_only_place("/usr/./bin/..", error);
  ASSERT_TRUE(usr) << error;
  struct stat opened, named;
  ASSERT_EQ(::fstat(usr.get(), &opened), 0);
  ASSERT_EQ(::stat("/usr", &named), 0);
  EXPECT_EQ(opened.st_ino, named.st_ino);
  EXPECT_EQ(opened.st_dev, named.st_dev);

  // In an open directory: a link is not followed, a file is no directory,
  // one others may write is refused with no error.
  ASSERT_EQ(::mkdir((dir_ + "/mine").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ + "/shared").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir_ + "/shared").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("mine", (dir_ + "/link").c_str()), 0);
  write("file", "x");
  runtime::Descriptor dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(dir);
  EXPECT_TRUE(runtime::open_root_only_directory(dir.get(), "mine", error));
  EXPECT_EQ(error, 0);
  struct Case {
    const char *name;
    int error;
  } cases[] = {{"link", ENOTDIR}, {"file", ENOTDIR}, {"shared", 0}, {"missing", ENOENT}};
  for (const Case &c : cases) {
    error = -1;
    EXPECT_FALSE(runtime::open_root_only_directory(dir.get(), c.name, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // A file at the place, and a place under /tmp, which everyone may write.
  EXPECT_FALSE(runtime::open_root_only_place("/usr/bin/env", error));
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_FALSE(runtime::open_root_only_place(dir_ + "/mine", error));
  EXPECT_EQ(error, 0);
}

}  // namespace
