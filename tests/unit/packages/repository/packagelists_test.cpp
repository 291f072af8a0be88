/*
 * Checks the steps of a download from a package repository without using the network: the address
 * made from a path, the wget command line, and the test of whether a file arrived.
 */
#include "packages/repository/packagelists.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(PackageLists, AnAddressKeepsThePathsBytesSafeAndEncodesTheRest) {
  // Letters, digits and / . - _ ~ stay as they are here. The other bytes become % and two capital
  // hex digits, one byte at a time: "+" gives %2B, and a letter of two bytes gives two such
  // groups.
  struct Case {
    const char *path;
    const char *url;
  } cases[] = {
      {"CHECKSUMS.md5", "http://h/p/CHECKSUMS.md5"},
      {"system/gtk+2/gtk+2-2.24-x86_64-1sb.tgz", "http://h/p/system/gtk%2B2/gtk%2B2-2.24-x86_64-1sb.tgz"},
      {"a/b c/d~e_f.g", "http://h/p/a/b%20c/d~e_f.g"},
      {"x?y#z%", "http://h/p/x%3Fy%23z%25"},
      {"\xc3\xa9\n", "http://h/p/%C3%A9%0A"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packages::served_url("http://h/p/", c.path), c.url) << c.path;
  EXPECT_EQ(packages::lists_directory("/root/.pkgkiln"), "/root/.pkgkiln/packages");
}

TEST(PackageLists, TheDownloadFollowsNoRedirectAndTakesItsWordsQuoted) {
  // A quote within single quotes is written by closing them, adding an escaped quote and opening
  // them again: a'b becomes 'a'\''b'.
  EXPECT_EQ(packages::download_command("http://h/p/a'b.tgz", "/r/download.X/a'b.tgz"),
            "wget -q --max-redirect=0 -O '/r/download.X/a'\\''b.tgz' 'http://h/p/a'\\''b.tgz'");
}

using DownloadTest = TempDirTest;

TEST_F(DownloadTest, ADownloadArrivedWhenItEndedWellAndLeftAFileWithSomethingInIt) {
  std::string file = write("file", "x");
  std::string empty = write("empty", "");
  ASSERT_EQ(::symlink(file.c_str(), (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir_ + "/dir").c_str(), 0700), 0);
  EXPECT_TRUE(packages::download_arrived(0, file));
  // The status is in the form wait gives, with the exit code in the high byte: 8 << 8 is exit code
  // 8. The file is there and filled, so the status alone decides.
  EXPECT_FALSE(packages::download_arrived(8 << 8, file));  // wget's server error
  EXPECT_FALSE(packages::download_arrived(0, empty));
  // The link points to the filled file, so it is refused for being a link.
  EXPECT_FALSE(packages::download_arrived(0, dir_ + "/link"));
  EXPECT_FALSE(packages::download_arrived(0, dir_ + "/dir"));
  EXPECT_FALSE(packages::download_arrived(0, dir_ + "/missing"));
}

}  // namespace
