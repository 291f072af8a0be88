// A test fixture owning a fresh directory under /tmp, removed afterwards.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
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
