// A test fixture owning a fresh directory in the working directory, where
// only root may change it and every directory above it, as a source cache
// must be (the test is skipped elsewhere); with what opening a cache in it
// said, and small file helpers.
#pragma once

#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "packages/sources/cache.hpp"
#include "runtime/rootonly.hpp"
#include "tests/unit/capture.hpp"

inline mode_t mode_of(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::string content_of(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

class RootOnlyDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    int error = 0;
    if (::geteuid() != 0 || !runtime::only_root_may_change_place(cwd, error))
      GTEST_SKIP() << "needs root, in a working directory only root may change";
    std::string pattern = std::string(cwd) + "/pkgkiln-cache-test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) {
      EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
  }

  // The cache at dir_ + "/" + place, with what opening it said in said_.
  packages::SourceCache open(const std::string &place) {
    {
      Capture out(STDOUT_FILENO, dir_ + "/said");
      cache_ = packages::SourceCache::open(dir_ + "/" + place);
    }
    said_ = content_of(dir_ + "/said");
    return cache_;
  }

  std::string dir_;
  std::string said_;
  packages::SourceCache cache_;
};

