#include "packages/trust/localrecipe.hpp"
#include "runtime/rootonly.hpp"
#include "tests/unit/tempdir.hpp"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// LOCAL_DIR with one recipe, mine/, holding a subdirectory; everything
// root's, writable by root alone.
class LocalRecipeTrustTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (::geteuid() != 0)
      GTEST_SKIP() << "files owned by others need root";
    local_ = dir_ + "/local";
    for (const std::string &dir : {local_, local_ + "/mine", local_ + "/mine/patches"})
      ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << dir;
    for (const char *file : {"mine/README", "mine/mine.info", "mine/mine.SlackBuild",
                             "mine/patches/fix.diff"})
      write(std::string("local/") + file, "x\n");
  }

  // Whether the recipe passes, LOCAL_DIR itself checked as it is opened
  // (the test's directory, under /tmp, is no place only root may change:
  // only_root_may_change_recipe refuses it, as the last test shows); each
  // entry visited into visited.
  bool trusted() {
    visited.clear();
    int error = 0;
    runtime::Descriptor local = runtime::open_root_only_directory(AT_FDCWD, local_.c_str(), error);
    return local && packages::walk_local_recipe_in(
                        local.get(), local_, "mine",
                        [this](const std::string &relative, int, const struct stat &) {
                          visited.push_back(relative);
                        });
  }

  std::vector<std::string> visited;

  std::string local_;
};

}  // namespace

TEST_F(LocalRecipeTrustTest, ARecipeOnlyRootCanChangePassesAnythingElseIsRefused) {
  ASSERT_TRUE(trusted());
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(visited, (std::vector<std::string>{"", "README", "mine.SlackBuild", "mine.info",
                                               "patches", "patches/fix.diff"}));
  struct Case {
    const char *what;
    std::function<int()> change;
    std::function<int()> undo;
  } cases[] = {
      {"a file deep inside writable by the group",
       [&] { return ::chmod((local_ + "/mine/patches/fix.diff").c_str(), 0664); },
       [&] { return ::chmod((local_ + "/mine/patches/fix.diff").c_str(), 0644); }},
      {"a file owned by nobody",
       [&] { return ::chown((local_ + "/mine/README").c_str(), 65534, 0); },
       [&] { return ::chown((local_ + "/mine/README").c_str(), 0, 0); }},
      {"a subdirectory writable by others",
       [&] { return ::chmod((local_ + "/mine/patches").c_str(), 0757); },
       [&] { return ::chmod((local_ + "/mine/patches").c_str(), 0755); }},
      {"the recipe's directory owned by nobody",
       [&] { return ::chown((local_ + "/mine").c_str(), 65534, 0); },
       [&] { return ::chown((local_ + "/mine").c_str(), 0, 0); }},
      {"LOCAL_DIR writable by others, so the recipe can be swapped",
       [&] { return ::chmod(local_.c_str(), 01777); },
       [&] { return ::chmod(local_.c_str(), 0755); }},
      {"a symbolic link, to a file only root may change even",
       [&] { return ::symlink((local_ + "/mine/README").c_str(), (local_ + "/mine/link").c_str()); },
       [&] { return ::unlink((local_ + "/mine/link").c_str()); }},
      {"a fifo", [&] { return ::mkfifo((local_ + "/mine/fifo").c_str(), 0600); },
       [&] { return ::unlink((local_ + "/mine/fifo").c_str()); }},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(c.change(), 0) << c.what;
    EXPECT_FALSE(trusted()) << c.what;
    ASSERT_EQ(c.undo(), 0) << c.what;
    EXPECT_TRUE(trusted()) << c.what;
  }
}

// What the walk hands on is what it checked: the recipe renamed away and
// another put in its place half way through changes nothing of the walk.
TEST_F(LocalRecipeTrustTest, ARecipeSwappedDuringTheWalkIsReadAsItWasOpened) {
  ASSERT_EQ(::mkdir((dir_ + "/other").c_str(), 0755), 0);
  for (const char *file : {"other/README", "other/mine.info", "other/mine.SlackBuild"})
    write(file, "swapped\n");
  int error = 0;
  runtime::Descriptor local = runtime::open_root_only_directory(AT_FDCWD, local_.c_str(), error);
  ASSERT_TRUE(local);
  bool swapped = false;
  std::vector<std::string> read_files;
  bool passed = packages::walk_local_recipe_in(
      local.get(), local_, "mine", [&](const std::string &relative, int fd, const struct stat &st) {
        if (!swapped && S_ISREG(st.st_mode)) {
          ASSERT_EQ(::rename((local_ + "/mine").c_str(), (dir_ + "/mine.old").c_str()), 0);
          ASSERT_EQ(::rename((dir_ + "/other").c_str(), (local_ + "/mine").c_str()), 0);
          swapped = true;
        }
        char text[16] = {};
        if (S_ISREG(st.st_mode) && ::read(fd, text, sizeof text - 1) >= 0)
          read_files.push_back(relative + ": " + text);
      });
  EXPECT_TRUE(passed);
  EXPECT_TRUE(swapped);
  std::sort(read_files.begin(), read_files.end());
  EXPECT_EQ(read_files, (std::vector<std::string>{"README: x\n", "mine.SlackBuild: x\n",
                                                  "mine.info: x\n", "patches/fix.diff: x\n"}));
}

TEST_F(LocalRecipeTrustTest, UnderADirectoryOthersMayChangeNoRecipePasses) {
  // /tmp, above the test's directory, may be written by everyone.
  EXPECT_FALSE(packages::only_root_may_change_recipe(local_, "mine"));
  EXPECT_EQ(packages::local_recipe_refusal(local_, "mine"),
            "Refusing mine: the local recipe " + local_ +
                "/mine may be changed by others than root.");
}

namespace {

using LocalRecipePlaceTest = RootOnlyDirTest;

}  // namespace

// In a place only root may change, the walk passes; a link in LOCAL_DIR to
// a recipe elsewhere is followed to where it leads, which must be such a
// place in turn.
TEST_F(LocalRecipePlaceTest, ARecipeInAPlaceOnlyRootMayChangePassesALinkToOneElsewhereToo) {
  for (const char *dir : {"local", "local/mine", "elsewhere", "elsewhere/linked"})
    ASSERT_EQ(::mkdir((dir_ + "/" + dir).c_str(), 0755), 0) << dir;
  for (const char *file : {"local/mine/mine.info", "elsewhere/linked/linked.info"})
    write(file, "x\n");
  ASSERT_EQ(::symlink("../elsewhere/linked", (dir_ + "/local/linked").c_str()), 0);
  std::string local = dir_ + "/local";
  EXPECT_TRUE(packages::only_root_may_change_recipe(local, "mine"));
  EXPECT_TRUE(packages::only_root_may_change_recipe(local, "linked"));
  ASSERT_EQ(::chmod((dir_ + "/elsewhere").c_str(), 0777), 0);
  EXPECT_FALSE(packages::only_root_may_change_recipe(local, "linked"));
  EXPECT_TRUE(packages::only_root_may_change_recipe(local, "mine"));
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  EXPECT_FALSE(packages::only_root_may_change_recipe(local, "mine"));
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
}
