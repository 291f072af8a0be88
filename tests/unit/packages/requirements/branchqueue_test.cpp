/*
 * Reads recipes and queues from a small branch on disk, laid out as
 * version/category/package/package.info. SetUp() makes two packages, top needing liba, and the
 * tests look them up through a Branch opened on that directory.
 */
#include "packages/requirements/branchqueue.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/unit/tempdir.hpp"

namespace {

class BranchQueueTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Parents come before their children, since mkdir makes one level at a time.
    for (const char *dir : {"15.0", "15.0/libraries", "15.0/system", "15.0/libraries/liba",
                            "15.0/system/top"})
      ASSERT_EQ(::mkdir((dir_ + "/" + dir).c_str(), 0755), 0) << dir;
    // REQUIRES runs over two lines, so reading only the first would lose %README%.
    write("15.0/system/top/top.info", "PRGNAM=\"top\"\nREQUIRES=\"liba \\\n  %README%\"\n");
    write("15.0/libraries/liba/liba.info", "PRGNAM=\"liba\"\n");
  }
};

}  // namespace

TEST_F(BranchQueueTest, RecipesGiveCategoryAndRequires) {
  packages::Branch branch(dir_, "15.0");
  std::optional<packages::Recipe> top = packages::branch_recipe(branch, "top");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->category, "system");
  EXPECT_EQ(top->requirements, (std::vector<std::string>{"liba", "%README%"}));
  EXPECT_FALSE(packages::branch_recipe(branch, "nosuch"));

  packages::Queue queue = packages::branch_queue(branch, {"top"});
  ASSERT_EQ(queue.entries.size(), 2u);
  EXPECT_EQ(queue.entries[0].name, "liba");
  EXPECT_EQ(queue.entries[1].name, "top");
  EXPECT_TRUE(queue.entries[1].readme_requirements);
}

TEST_F(BranchQueueTest, TheQueueCarriesEachRecipesVersion) {
  // VERSION stands here twice, and the last one counts: 2.1, not 2.0. This replaces the file
  // SetUp() wrote, before the branch is opened.
  write("15.0/system/top/top.info", "VERSION=\"2.0\"\nREQUIRES=\"liba\"\nVERSION=\"2.1\"\n");
  packages::Branch branch(dir_, "15.0");
  packages::Queue queue = packages::branch_queue(branch, {"top"});
  ASSERT_EQ(queue.entries.size(), 2u);
  EXPECT_EQ(queue.entries[0].version, "");  // liba's .info has none
  EXPECT_EQ(queue.entries[1].version, "2.1");
  EXPECT_EQ(packages::recipe_of("c", "REQUIRES=\"a b\"\nVERSION=1.0\n").requirements,
            (std::vector<std::string>{"a", "b"}));
}
