/*
 * Tests a directory search that takes a path whose last part is a pattern and hands out the names
 * of matching directories one at a time. Each test builds a small tree under the fixture's dir_
 * and searches it. matches() runs one search until next() returns false, while the last test
 * drives several searches by hand to show that they share no position.
 */
#include "runtime/dirsearch.hpp"
#include "tests/unit/tempdir.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class DirSearchTest : public TempDirTest {
protected:
  // A failed ASSERT_EQ leaves only this helper, so the test goes on and fails at its comparison as
  // well.
  void make_dir(const std::string &name) { ASSERT_EQ(mkdir((dir_ + "/" + name).c_str(), 0755), 0); }
  void make_file(const std::string &name) { write(name, "x"); }
  void make_link(const std::string &target, const std::string &name) {
    ASSERT_EQ(symlink(target.c_str(), (dir_ + "/" + name).c_str()), 0);
  }

  // The matches of pattern, sorted: the system promises no order.
  std::vector<std::string> matches(const std::string &pattern) {
    runtime::DirSearch search(pattern);
    std::vector<std::string> names;
    std::string name;
    while (search.next(name))
      names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(DirSearchTest, HiddenRuleLinksAndFiles) {
  make_dir("plain");
  make_dir(".hidden");
  make_dir("..twodots");
  make_file("file");
  make_dir("target");
  make_link(dir_ + "/target", "link-to-dir");
  make_link(dir_ + "/file", "link-to-file");
  make_link(dir_ + "/nowhere", "dangling");
  make_link(".hidden", "x");
  // One leading dot hides a name, yet "..twodots" is found. A link counts by what it leads to: "x"
  // is listed although its target ".hidden" is not, and the links to a file or to nothing are left
  // out.
  EXPECT_EQ(matches(dir_ + "/*"), (Names{"..twodots", "link-to-dir", "plain", "target", "x"}));
}

TEST_F(DirSearchTest, PatternIsMatchedAgainstTheWholeName) {
  make_dir("vim");
  make_dir("gvim");
  make_dir("VIM");
  make_dir("vimb");
  EXPECT_EQ(matches(dir_ + "/*vim*"), (Names{"gvim", "vim", "vimb"}));
  EXPECT_EQ(matches(dir_ + "/vim"), (Names{"vim"}));
  // "?" must take exactly one byte, so "vim" itself is too short here.
  EXPECT_EQ(matches(dir_ + "/?vim"), (Names{"gvim"}));
}

TEST_F(DirSearchTest, MissingOrNonDirectoryYieldsNothing) {
  make_file("file");
  EXPECT_EQ(matches(dir_ + "/missing/*"), Names{});
  EXPECT_EQ(matches(dir_ + "/file/*"), Names{});
}

TEST_F(DirSearchTest, SearchesNestAndInterleave) {
  for (const char *category : {"a", "b", "c"}) {
    make_dir(category);
    for (const char *package : {"p1", "p2"})
      make_dir(std::string(category) + "/" + package);
  }
  runtime::DirSearch outer(dir_ + "/*");
  std::string category;
  int packages = 0;
  while (outer.next(category)) {
    runtime::DirSearch first(dir_ + "/" + category + "/*");
    runtime::DirSearch second(dir_ + "/" + category + "/*1");
    std::string name;
    while (first.next(name))
      ++packages;
    // The search called second gives its first name only after first has run to its end in the
    // same directory.
    ASSERT_TRUE(second.next(name));
    EXPECT_EQ(name, "p1");
    EXPECT_FALSE(second.next(name));
  }
  EXPECT_EQ(packages, 6);
}

}  // namespace
