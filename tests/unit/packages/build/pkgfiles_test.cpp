/*
 * Checks which file names count as packages built here for a given name, and which package files a
 * build has written, found by comparing the stamps from before and after it.
 */
#include "packages/build/pkgfiles.hpp"

#include <gtest/gtest.h>

TEST(PackageFiles, NamesOfAPackage) {
  struct Case {
    const char *file;
    bool of_foo;
  } cases[] = {
      {"foo-1.0-x86_64-1sb.tgz", true},
      {"foo-1.0-noarch-12sb.tgz", true},
      {"foo-bar-1.0-x86_64-1sb.tgz", false},  // another package beginning with foo
      {"foobar-1.0-x86_64-1sb.tgz", false},
      {"foo-1.0-x86_64-1_SBo.tgz", false},
      {"foo-1.0-x86_64-sb.tgz", false},
      {"foo-1.0-1sb.tgz", false},
      {"foo--x86_64-1sb.tgz", false},
      {"foo-1.0--1sb.tgz", false},
      {"-1.0-x86_64-1sb.tgz", false},
      {"foo-1.0-x86_64-1sb.txz", false},
      {"sb.tgz", false},
      {"-sb.tgz", false},
      {"--sb.tgz", false},
      {"---1sb.tgz", false},
  };
  // Version, architecture and build are the last three parts between dashes, none of them empty,
  // so "foo-bar-1.0-x86_64-1sb.tgz" belongs to foo-bar and not to foo. The build part needs a
  // number before "sb".
  for (const Case &c : cases)
    EXPECT_EQ(packages::is_package_file_of(c.file, "foo"), c.of_foo) << c.file;
  EXPECT_TRUE(packages::is_package_file_of("foo-bar-1.0-x86_64-1sb.tgz", "foo-bar"));
}

TEST(PackageFiles, WrittenSinceKeepsNewAndChangedInNameOrder) {
  packages::FileStamp old{1, 10, 100, 5, 5};
  packages::FileStamp rewritten{1, 10, 120, 9, 9};
  packages::PackageFiles before{{"foo-1-a-1sb.tgz", old}, {"foo-2-a-1sb.tgz", old}};
  packages::PackageFiles after{{"foo-1-a-1sb.tgz", old},
                               {"foo-2-a-1sb.tgz", rewritten},
                               {"foo-0-a-1sb.tgz", old}};
  // foo-0 counts because its name is new, though its stamp is the old one; foo-2 because its stamp
  // differs; foo-1 has neither and is left out.
  EXPECT_EQ(packages::written_since(before, after),
            (std::vector<std::string>{"foo-0-a-1sb.tgz", "foo-2-a-1sb.tgz"}));
}
