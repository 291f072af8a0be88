/*
 * Checks the split of a package's file name into name, version, arch and build, and that a text
 * without four filled fields gives nothing.
 */
#include "packages/installed/pkgname.hpp"

#include <gtest/gtest.h>

// Fields are counted from the right, so dashes before the last three belong to the name:
// "python3-foo-2-2.0.1-noarch-2_SBo" is python3-foo-2 at 2.0.1. "---" has four fields, but they
// are empty.
TEST(PackageName, LastThreeFieldsAreVersionArchBuild) {
  struct Case {
    const char *text;
    const char *name, *version, *arch, *build;  // name nullptr: no package
  } cases[] = {
      {"foo-1.0-x86_64-1sb", "foo", "1.0", "x86_64", "1sb"},
      {"foo-bar-1.0-x86_64-1sb", "foo-bar", "1.0", "x86_64", "1sb"},
      {"python3-foo-2-2.0.1-noarch-2_SBo", "python3-foo-2", "2.0.1", "noarch", "2_SBo"},
      {"a-b-c-d", "a", "b", "c", "d"},
      {"glibc-2.33-x86_64-5", "glibc", "2.33", "x86_64", "5"},
      {"foo-1.0-x86_64", nullptr, nullptr, nullptr, nullptr},
      {"foo", nullptr, nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr, nullptr},
      {"---", nullptr, nullptr, nullptr, nullptr},
      {"-1.0-x86_64-1", nullptr, nullptr, nullptr, nullptr},
      {"foo--x86_64-1", nullptr, nullptr, nullptr, nullptr},
      {"foo-1.0--1", nullptr, nullptr, nullptr, nullptr},
      {"foo-1.0-x86_64-", nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    std::optional<packages::PackageName> split = packages::split_package_name(c.text);
    // These rows must leave the loop here, as their other fields are null and cannot be compared
    // with strings.
    if (c.name == nullptr) {
      EXPECT_FALSE(split) << c.text;
      continue;
    }
    ASSERT_TRUE(split) << c.text;
    EXPECT_EQ(split->name, c.name) << c.text;
    EXPECT_EQ(split->version, c.version) << c.text;
    EXPECT_EQ(split->arch, c.arch) << c.text;
    EXPECT_EQ(split->build, c.build) << c.text;
  }
}
