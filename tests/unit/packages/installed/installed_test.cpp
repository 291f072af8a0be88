/*
 * Checks what is learned from the directory of installed packages, where each entry's file name
 * tells name, version, arch and build. PackageDatabase reads the directory and finds packages by
 * exact name; the other functions work on the split name, its tag and build number, or on the
 * build number a SlackBuild gives.
 */
#include "packages/installed/installed.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/tempdir.hpp"

using packages::PackageDatabase;

class PackageDatabaseTest : public TempDirTest {};

TEST_F(PackageDatabaseTest, EntriesByNameNeverByPrefix) {
  // "foo-x86_64-1" has only three fields and is no package, and foo-bar and foobar merely begin
  // with foo, so looking for foo must find nothing.
  for (const char *entry : {"foo-bar-1.0-x86_64-1sb", "foobar-2-noarch-1", "foo-x86_64-1",
                            "python3-2-x-3.1-x86_64-2_SBo", "dup-2.0-x86_64-1", "dup-1.0-x86_64-1"})
    write(entry, "PACKAGE NAME: ...\n");
  // Both names would split well, so it is only for being a directory and a symbolic link that
  // these two are passed over.
  ASSERT_EQ(::mkdir((dir_ + "/dir-1.0-x86_64-1").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("foobar-2-noarch-1", (dir_ + "/link-1.0-x86_64-1").c_str()), 0);

  PackageDatabase database(dir_);
  EXPECT_EQ(database.find("foo"), nullptr);
  EXPECT_EQ(database.find("dir"), nullptr);
  EXPECT_EQ(database.find("link"), nullptr);
  ASSERT_NE(database.find("foo-bar"), nullptr);
  // Version and build are joined and the arch between them is left out.
  EXPECT_EQ(packages::installed_as(*database.find("foo-bar")), "1.0-1sb");
  ASSERT_NE(database.find("python3-2-x"), nullptr);
  EXPECT_EQ(packages::installed_as(*database.find("python3-2-x")), "3.1-2_SBo");
  ASSERT_NE(database.find("dup"), nullptr);
  EXPECT_EQ(database.find("dup")->version, "1.0");  // the first entry in byte order

  std::vector<std::string> names;
  for (const auto &[name, package] : database.packages())
    names.push_back(name);
  // dup is there once in spite of its two entries. '-' sorts before 'b', so foo-bar comes before
  // foobar.
  EXPECT_EQ(names, (std::vector<std::string>{"dup", "foo-bar", "foobar", "python3-2-x"}));
}

// A missing directory gives an empty database and not an error.
TEST_F(PackageDatabaseTest, NoDatabaseDirectoryIsNothingInstalled) {
  EXPECT_TRUE(PackageDatabase(dir_ + "/none").packages().empty());
}

TEST(Installed, TheRepositoryTagsCount) {
  // Only a build ending in exactly "sb" or "_SBo" counts, case included. The number is the leading
  // digits whether the tag counts or not, and is empty for "sb" alone.
  struct Case {
    const char *entry;
    bool counted;
    const char *number;
  } cases[] = {
      {"foo-1.0-x86_64-1sb", true, "1"},
      {"foo-1.0-x86_64-1_SBo", true, "1"},
      {"foo-1.0-x86_64-2_SBo", true, "2"},
      {"foo-1.0-x86_64-12sb", true, "12"},
      {"foo-1.0-x86_64-sb", true, ""},
      {"foo-1.0-x86_64-1", false, "1"},
      {"foo-1.0-x86_64-1_slonly", false, "1"},
      {"foo-1.0-x86_64-1_sbo", false, "1"},
      {"foo-1.0-x86_64-1SB", false, "1"},
      {"foo-1.0-x86_64-1sbx", false, "1"},
  };
  for (const Case &c : cases) {
    std::optional<packages::PackageName> package = packages::split_package_name(c.entry);
    ASSERT_TRUE(package) << c.entry;
    EXPECT_EQ(packages::is_repository_build(*package), c.counted) << c.entry;
    EXPECT_EQ(packages::build_number(package->build), c.number) << c.entry;
  }
  // Leading zeros do not matter, but a missing number is not the same as zero.
  EXPECT_TRUE(packages::same_build_number("1", "01"));
  EXPECT_TRUE(packages::same_build_number("0", "00"));
  EXPECT_FALSE(packages::same_build_number("1", "11"));
  EXPECT_FALSE(packages::same_build_number("", "0"));
}

// The line must start with BUILD=${BUILD:- and hold digits up to the brace; only blanks or a
// carriage return may follow. Lines of another shape are skipped and the search goes on: in the
// fifth case an empty number, a comment after the brace and a missing colon are passed over, which
// leaves 1.
TEST(Installed, BuildNumberOfTheFirstBuildLineOfASlackBuild) {
  struct Case {
    const char *content;
    std::optional<std::string> number;
  } cases[] = {
      {"#!/bin/bash\nPRGNAM=foo\nVERSION=${VERSION:-1.0}\nBUILD=${BUILD:-3}\nTAG=${TAG:-_SBo}\n", "3"},
      {"BUILD=${BUILD:-12}", "12"},
      {"BUILD=${BUILD:-2}  \r\nBUILD=${BUILD:-5}\n", "2"},
      {"# BUILD=${BUILD:-9}\n  BUILD=${BUILD:-8}\nBUILD=${BUILD:-x}\nBUILD=${BUILD:-7}\n", "7"},
      {"BUILD=${BUILD:-}\nBUILD=${BUILD:-4} # comment\nBUILD=${BUILD-6}\nBUILD=${BUILD:-1}\n", "1"},
      {"BUILD=1\n", std::nullopt},
      {"#!/bin/sh\necho no build line\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packages::slackbuild_build_number(c.content), c.number) << c.content;
}
