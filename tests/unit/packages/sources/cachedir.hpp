// A test fixture owning a fresh directory where only root may change it
// and every directory above it, as a source cache must be (the test is
// skipped elsewhere); with what opening a cache in it said, and small file
// helpers.
#pragma once

#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "packages/sources/cache.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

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

// The fresh directory of RootOnlyDirTest (tests/unit/tempdir.hpp), mode
// 0755, for source caches.
class SourceCacheDirTest : public RootOnlyDirTest {
protected:
  void SetUp() override {
    RootOnlyDirTest::SetUp();
    if (IsSkipped())
      return;
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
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

  std::string said_;
  packages::SourceCache cache_;
};

