/*
 * Checks how the address of a source in an archive is put together from the archive's base, the
 * md5 and the file name.
 */
#include "packages/sources/archive.hpp"

#include <gtest/gtest.h>

namespace {

// The first two digits of the md5 become directories of their own: d41d... lies under d/4/. In the
// name, ? and # become %3F and %23, while % stays, since escaping it again would turn %20 into
// %2520.
TEST(SourceArchive, TheAddressOfASourceByItsMd5) {
  struct Case {
    const char *archive;
    const char *key;
    const char *TARBALL;
    const char *address;
  } cases[] = {
      {"https://slackware.uk/sbosrcarch/by-md5/", "d41d8cd98f00b204e9800998ecf8427e",
       "hello-1.0.tar.gz",
       "https://slackware.uk/sbosrcarch/by-md5/d/4/d41d8cd98f00b204e9800998ecf8427e/"
       "hello-1.0.tar.gz"},
      {"http://archive.test/", "0123456789abcdef0123456789abcdef", "v1.2.zip",
       "http://archive.test/0/1/0123456789abcdef0123456789abcdef/v1.2.zip"},
      // The file name as the address gave it, escapes and all; only what
      // would end the path is written otherwise.
      {"ftp://a.example/md5/", "ffffffffffffffffffffffffffffffff", "name%20with%20escapes.tgz",
       "ftp://a.example/md5/f/f/ffffffffffffffffffffffffffffffff/name%20with%20escapes.tgz"},
      {"http://a.example/", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "download.php?id=3#top",
       "http://a.example/a/a/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/download.php%3Fid=3%23top"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packages::archive_address(c.archive, c.key, c.TARBALL), c.address) << c.TARBALL;
}

}  // namespace
