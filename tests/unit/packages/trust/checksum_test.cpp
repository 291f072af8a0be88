/*
 * Checks the MD5 of files and of text in memory, and the comparison of checksums.
 */
#include "packages/trust/checksum.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(Checksum, Md5OfAFile) {
  char path[] = "/tmp/checksum.XXXXXX";
  // mkstemp writes the name it chose over the X's, so path must be an array that can be changed.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(packages::file_md5(path), "9e107d9d372bb6826bd81d3542a419d6");
  std::ofstream(path, std::ios::trunc).close();
  EXPECT_EQ(packages::file_md5(path), "d41d8cd98f00b204e9800998ecf8427e");
  unlink(path);
  // A file that is gone gives no value, distinct from the MD5 of an empty file above.
  EXPECT_EQ(packages::file_md5(path), std::nullopt);
}

TEST(Checksum, HexCaseIgnored) {
  EXPECT_TRUE(packages::same_checksum("9E107d9d", "9e107D9D"));
  EXPECT_FALSE(packages::same_checksum("9e107d9d", "9e107d9"));
  EXPECT_FALSE(packages::same_checksum("9e107d9d", "9e107d9e"));
}

TEST(Checksum, Md5OfTextAlreadyRead) {
  EXPECT_EQ(packages::text_md5("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(packages::text_md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  // The length is given so that the zero byte counts; without it the string would end after "a".
  EXPECT_EQ(packages::text_md5(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}
