// A test fixture owning a fresh directory under /tmp, removed afterwards;
// and one owning a fresh directory in a place only root may change, for
// the units that refuse anything else.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/pkgkiln-unit.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // Writes content to the file name in the directory; its path.
  std::string write(const std::string &name, const std::string &content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The names in the directory, sorted.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    DIR *dir = opendir(dir_.c_str());
    EXPECT_NE(dir, nullptr);
    while (dir != nullptr) {
      dirent *entry = readdir(dir);
      if (entry == nullptr)
        break;
      std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    if (dir != nullptr)
      closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string read(const std::string &name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::string dir_;
};

#include "runtime/rootonly.hpp"

// The directory is made beside the test program (in the build tree), which
// must be a place only root may change, it and every directory above it;
// where it is not, the test is skipped. /tmp never is: everyone may write
// there.
class RootOnlyDirTest : public TempDirTest {
protected:
  void SetUp() override {
    char program[PATH_MAX];
    ssize_t size = ::readlink("/proc/self/exe", program, sizeof program - 1);
    ASSERT_GT(size, 0);
    std::string beside(program, static_cast<std::size_t>(size));
    beside.erase(beside.rfind('/'));
    int error = 0;
    if (::geteuid() != 0 || !runtime::only_root_may_change_place(beside, error))
      GTEST_SKIP() << "needs root, and a build tree that only root may change: " << beside;
    std::string pattern = beside + "/pkgkiln-unit.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty())
      TempDirTest::TearDown();
  }
};
