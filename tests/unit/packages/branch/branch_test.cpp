#include "packages/branch/branch.hpp"
#include "packages/branch/matchwalk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/console.hpp"
#include "runtime/dirsearch.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

namespace {

class BranchTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char *dir : {"15.0", "15.0/libraries", "15.0/system", "15.0/.git", "15.0/libraries/liba",
                            "15.0/system/top", "15.0/system/twice", "15.0/libraries/twice",
                            "15.0/.git/ingit", "15.0/system/*", "15.0/system/.hid", "x", "14.2",
                            "14.2/system", "14.2/system/old"})
      ASSERT_EQ(::mkdir((dir_ + "/" + dir).c_str(), 0755), 0) << dir;
    write("15.0/system/file", "");
    ASSERT_EQ(::symlink("../libraries/liba", (dir_ + "/15.0/system/alink").c_str()), 0);
  }
  std::string category(const std::string &NAME) {
    return packages::Branch(dir_, "15.0").category_of(NAME).value_or("-");
  }
};

}  // namespace

TEST_F(BranchTest, NamesAreLookedUpInEachCategory) {
  EXPECT_EQ(category("liba"), "libraries");
  EXPECT_EQ(category("top"), "system");
  EXPECT_EQ(category("alink"), "system");  // a link to a directory counts
  EXPECT_EQ(category("file"), "-");
  EXPECT_EQ(category("ingit"), "-");  // hidden categories are passed over
  EXPECT_EQ(category("old"), "-");    // another branch
  EXPECT_EQ(category("lib"), "-");

  // Two categories with the name: the first one listed.
  runtime::DirSearch categories(dir_ + "/15.0/*");
  std::string first;
  ASSERT_TRUE(categories.next(first));
  EXPECT_EQ(category("twice"), first);
  EXPECT_EQ(packages::Branch(dir_, "15.0").directory("system", "top"), dir_ + "/15.0/system/top/");
}

TEST_F(BranchTest, NamesThatCouldLeaveTheBranchOrMatchByPatternAreNoPackage) {
  // Each of these stands for an existing directory when put into a path.
  for (const char *NAME : {"..", ".", "", "../libraries/liba", "../../x", "*", "l*", "lib?", ".hid",
                           "liba/", "/"}) {
    EXPECT_FALSE(packages::is_package_name(NAME)) << NAME;
    EXPECT_EQ(category(NAME), "-") << NAME;
  }
  EXPECT_EQ(category(std::string("liba\0x", 6)), "-");
  for (const char *NAME : {"liba", "-rf", "..dots", "a b", "$(x)"})
    EXPECT_TRUE(packages::is_package_name(NAME)) << NAME;
}

namespace {

// The branch of BranchTest with local recipes beside it: one taking the
// place of the branch's top, one adding a name, and entries that are none.
class LocalRecipesTest : public BranchTest {
protected:
  void SetUp() override {
    BranchTest::SetUp();
    for (const char *dir : {"local", "local/top", "local/mine", "local/.hidden", "elsewhere",
                            "local/mine.orig", "local/liba"})
      ASSERT_EQ(::mkdir((dir_ + "/" + dir).c_str(), 0755), 0) << dir;
    for (const char *info : {"local/top/top.info", "local/mine/mine.info", "elsewhere/linked.info",
                             "local/mine.orig/mine.info", "local/liba/README"})
      write(info, "");
    write("local/notes", "");
    ASSERT_EQ(::symlink("../elsewhere", (dir_ + "/local/linked").c_str()), 0);
    local_ = dir_ + "/local";
  }
  // The lines said about LOCAL_DIR by what ran while the capture lived.
  std::string said() { return read("said"); }
  std::string local_;
};

}  // namespace

TEST_F(LocalRecipesTest, ALocalRecipeTakesThePlaceOfTheBranchsPackageOrAddsItsName) {
  Capture out(STDOUT_FILENO, dir_ + "/said");
  packages::Branch branch(dir_, "15.0", local_);
  EXPECT_EQ(branch.category_of("top").value_or("-"), "local");
  EXPECT_EQ(branch.directory("local", "top"), local_ + "/top/");
  EXPECT_EQ(branch.category_of("mine").value_or("-"), "local");
  EXPECT_EQ(branch.directory("local", "mine"), local_ + "/mine/");
  EXPECT_EQ(branch.category_of("linked").value_or("-"), "local");
  EXPECT_EQ(branch.category_of("liba").value_or("-"), "libraries");
  for (const char *NAME : {"notes", ".hidden", "..", ".", "", "../local/top", "*", "to?"}) {
    EXPECT_FALSE(branch.is_local(NAME)) << NAME;
    EXPECT_NE(branch.category_of(NAME).value_or("-"), "local") << NAME;
  }
  // A directory without NAME.info is no recipe: the branch's liba counts.
  EXPECT_FALSE(branch.is_local("liba"));
  EXPECT_FALSE(branch.is_local("mine.orig"));
  EXPECT_EQ(branch.category_of("mine.orig").value_or("-"), "-");
  // The branch's own directory of a name that no local recipe has.
  EXPECT_EQ(branch.directory("local", "liba"), dir_ + "/15.0/local/liba/");
  // Without a LOCAL_DIR there is none.
  EXPECT_EQ(packages::Branch(dir_, "15.0").category_of("top").value_or("-"), "system");
  EXPECT_FALSE(packages::is_local_recipe("", "top"));
  // Each said once, however often it was met.
  runtime::console_flush();
  EXPECT_EQ(said(), "Leaving out " + local_ + "/liba: it is not a recipe (no liba.info).\n"
                    "Leaving out " + local_ + "/mine.orig: it is not a recipe (no mine.orig.info).\n");
}

TEST_F(LocalRecipesTest, TheMatchWalkGivesLocalRecipesLastInNameOrderInPlaceOfTheBranchs) {
  ASSERT_EQ(::mkdir((local_ + "/atop").c_str(), 0755), 0);
  write("local/atop/atop.info", "");
  std::vector<std::string> walked;
  packages::walk_matches(dir_, "15.0", local_, "top",
                         [&walked](const std::string &DIR, const std::string &NAME) {
                           walked.push_back(DIR + "/" + NAME);
                         });
  EXPECT_EQ(walked, (std::vector<std::string>{"local/atop", "local/top"}));

  walked.clear();
  packages::walk_matches(dir_, "15.0", local_, "*",
                         [&walked](const std::string &DIR, const std::string &NAME) {
                           if (DIR == "local")
                             walked.push_back(NAME);
                         });
  EXPECT_EQ(walked, (std::vector<std::string>{"atop", "linked", "mine", "top"}));

  walked.clear();
  packages::walk_matches(dir_, "15.0", "", "top",
                         [&walked](const std::string &DIR, const std::string &NAME) {
                           walked.push_back(DIR + "/" + NAME);
                         });
  EXPECT_EQ(walked, (std::vector<std::string>{"system/top"}));
}

TEST_F(LocalRecipesTest, EveryPackageHoldsTheLocalRecipesInPlaceOfTheBranchs) {
  std::vector<std::string> listed;
  packages::Branch branch(dir_, "15.0", local_);
  for (const packages::BranchPackage &package : branch.every_package()) {
    listed.push_back(package.name);
    EXPECT_EQ(branch.category_of(package.name), package.category) << package.name;
    EXPECT_EQ(package.category == "local",
              package.name == "linked" || package.name == "mine" || package.name == "top")
        << package.name;
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"alink", "liba", "linked", "mine", "top", "twice"}));
}

TEST_F(BranchTest, EveryPackageOnceInByteOrderInTheCategoryLookupGives) {
  ASSERT_EQ(::mkdir((dir_ + "/15.0/system/Zeta").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("../nowhere", (dir_ + "/15.0/system/dangling").c_str()), 0);
  packages::Branch branch(dir_, "15.0");
  std::vector<std::string> listed;
  for (const packages::BranchPackage &package : branch.every_package()) {
    listed.push_back(package.name);
    EXPECT_EQ(branch.category_of(package.name), package.category) << package.name;
  }
  // No hidden names or categories, no plain file, no dangling link, no
  // name with a pattern character; a link to a package directory counts.
  EXPECT_EQ(listed, (std::vector<std::string>{"Zeta", "alink", "liba", "top", "twice"}));
  EXPECT_TRUE(packages::Branch(dir_, "13.37").every_package().empty());
}
