#include "packages/trust/localrecipe.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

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

  // Whether the recipe passes, with what was said in "said".
  bool trusted() {
    Capture out(STDOUT_FILENO, dir_ + "/said");
    return packages::local_recipe_trusted(local_, "mine");
  }

  std::string local_;
};

}  // namespace

TEST_F(LocalRecipeTrustTest, ARecipeOnlyRootCanChangePassesAnythingElseIsRefused) {
  ASSERT_TRUE(trusted());
  EXPECT_EQ(read("said"), "");
  std::string refusal = "Refusing mine: the local recipe " + local_ +
                        "/mine may be changed by others than root.\n";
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
    EXPECT_EQ(read("said"), refusal) << c.what;
    ASSERT_EQ(c.undo(), 0) << c.what;
    EXPECT_TRUE(trusted()) << c.what;
  }
}
