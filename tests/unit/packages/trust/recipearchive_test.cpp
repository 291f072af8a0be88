/*
 * Packs a small recipe tree with tar and asks recipe_matches_archive whether a package directory
 * beside it is the same. SetUp gives both sides equal files, archive() packs the src/ side, and a
 * test then changes one side before it calls matches(). An archive keeps the contents it was
 * packed with, so after a change under src/ a test has to call archive() again.
 */
#include "packages/trust/recipearchive.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/tempdir.hpp"

namespace {

// An archive made with tar from src/ and a package directory pkg/ beside
// it, each holding the same recipe at first.
class RecipeArchiveTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Parents stand before their children, since mkdir makes one level at a time.
    for (const char *dir : {"/src", "/src/pkg", "/src/pkg/patches", "/pkg", "/pkg/patches"})
      ASSERT_EQ(mkdir((dir_ + dir).c_str(), 0755), 0);
    for (const char *top : {"src/", ""}) {
      write(std::string(top) + "pkg/README", "a recipe\n");
      write(std::string(top) + "pkg/pkg.info", "DOWNLOAD=\"http://files.test/pkg-1.0.tar.gz\"\n");
      write(std::string(top) + "pkg/patches/fix.diff", std::string(200000, 'x'));
    }
  }

  // Archives src/ with the tar options given, as NAME.
  void archive(const std::string &options, const std::string &what = "pkg") {
    // The options stand before the member names, and what is left unquoted so that "pkg other"
    // becomes two members.
    std::string command = "tar -C '" + dir_ + "/src' " + options + " -czf '" + dir_ +
                          "/pkg.tar.gz' " + what;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  bool matches(std::vector<std::string> sources = {}) {
    return packages::recipe_matches_archive(dir_ + "/pkg.tar.gz", dir_ + "/pkg/", "pkg",
                                            [sources] { return sources; });
  }
};

TEST_F(RecipeArchiveTest, TheSameFilesByteForByte) {
  archive("");
  EXPECT_TRUE(matches());
  write("pkg/patches/fix.diff", std::string(200000, 'x') + "y");
  EXPECT_FALSE(matches());  // one byte longer
  write("pkg/patches/fix.diff", std::string(199999, 'x'));
  EXPECT_FALSE(matches());  // one byte shorter
  // 100000 + 1 + 99999 bytes is the archived size again, so only the contents can tell.
  write("pkg/patches/fix.diff", std::string(100000, 'x') + "y" + std::string(99999, 'x'));
  EXPECT_FALSE(matches());  // one byte other
}

TEST_F(RecipeArchiveTest, AFileOnlyOnOneSideNeverMatches) {
  write("src/pkg/pkg.SlackBuild", "#!/bin/sh\n");
  archive("");
  EXPECT_FALSE(matches());  // missing from the directory
  write("pkg/pkg.SlackBuild", "#!/bin/sh\n");
  EXPECT_TRUE(matches());
  write("pkg/doinst.sh", "rm -rf /\n");
  EXPECT_FALSE(matches());  // added to the directory
  EXPECT_TRUE(matches({"doinst.sh"}));  // unless the matching .info names it
}

TEST_F(RecipeArchiveTest, LinksAndPathsOutsideThePackageNeverMatch) {
  archive("");
  // The link is also named as a source below, which must not excuse it.
  ASSERT_EQ(symlink("README", (dir_ + "/pkg/link").c_str()), 0);
  EXPECT_FALSE(matches({"link"}));
  ASSERT_EQ(unlink((dir_ + "/pkg/link").c_str()), 0);
  write("src/other", "outside\n");
  archive("", "pkg other");
  EXPECT_FALSE(matches());
  // Renames the member to pkg/../README, which begins with pkg/ but leads out of it.
  archive("--transform=s,^pkg/README,pkg/../README,");
  EXPECT_FALSE(matches());
}

TEST_F(RecipeArchiveTest, AnArchiveThatIsNoneOrIsCutShortNeverMatches) {
  write("pkg.tar.gz", "not an archive\n");
  EXPECT_FALSE(matches());
  archive("");
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/pkg.tar.gz").c_str(), &st), 0);
  // Half the compressed bytes remain, so the gzip stream stops before its end.
  ASSERT_EQ(truncate((dir_ + "/pkg.tar.gz").c_str(), st.st_size / 2), 0);
  EXPECT_FALSE(matches());
  ASSERT_EQ(unlink((dir_ + "/pkg.tar.gz").c_str()), 0);
  EXPECT_FALSE(matches());
}

}  // namespace
