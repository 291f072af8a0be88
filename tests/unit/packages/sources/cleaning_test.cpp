/*
 * Checks how a byte count is worded, which MD5 and file name pairs a recipe's text yields, and
 * what cleaning a cache directory removes, counts and leaves. The cleaning works on real files
 * that the fixture makes in a fresh directory. It runs three times on the same tree, each run
 * starting from what the one before left, so the order of the calls matters.
 */
#include "packages/sources/cleaning.hpp"
#include "tests/unit/tempdir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SizeText, BytesThenOneDecimalInUnitsOfAThousand) {
  // 1250000000000 is exactly 1.25 TB, which must go up to 1.3; printf's rounding of exact halves
  // to even would give 1.2. The last row is the largest 64-bit value, where adding a half before
  // dividing would wrap round to a small number.
  struct Case {
    std::uint64_t bytes;
    const char *text;
  } cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {999, "999 B"},
      {1000, "1.0 kB"},
      {1049, "1.0 kB"},
      {1050, "1.1 kB"},  // half up
      {12345, "12.3 kB"},
      {999949, "999.9 kB"},
      {999950, "1.0 MB"},  // 1000.0 kB is shown as 1.0 MB
      {12300000, "12.3 MB"},
      {12349999, "12.3 MB"},
      {12350000, "12.4 MB"},
      {1200000000, "1.2 GB"},
      {1250000000000ull, "1.3 TB"},
      {18446744073709551615ull, "18.4 EB"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packages::size_text(c.bytes), c.text) << c.bytes;
}

TEST(NamedSources, EveryAddressWithItsMd5ForAnyMachine) {
  // MD5s pair with addresses by position: the third address has none at its place and is left out.
  // The file: address is left out although it has one.
  packages::NamedSources named = packages::named_sources(
      "DOWNLOAD=\"http://a.example/a-1.0.tar.gz \\\n"
      "          http://a.example/b-1.0.tar.gz http://a.example/no-sum.tar.gz\"\n"
      "MD5SUM=\"0123456789ABCDEF0123456789abcdef \\\n"
      "        11111111111111111111111111111111\"\n"
      "DOWNLOAD_x86_64=\"https://a.example/a64-1.0.tar.gz file:///etc/passwd\"\n"
      "MD5SUM_x86_64=\"22222222222222222222222222222222 33333333333333333333333333333333\"\n");
  EXPECT_EQ(named, (packages::NamedSources{
                       {"0123456789abcdef0123456789abcdef", "a-1.0.tar.gz"},
                       {"11111111111111111111111111111111", "b-1.0.tar.gz"},
                       {"22222222222222222222222222222222", "a64-1.0.tar.gz"},
                   }));
  EXPECT_TRUE(packages::named_sources("DOWNLOAD=\"UNSUPPORTED\"\nMD5SUM=\"\"\n").empty());
  // An MD5 that is not 32 hex digits names nothing, even beside a good address.
  EXPECT_TRUE(packages::named_sources("DOWNLOAD=\"http://a.example/x.tgz\"\nMD5SUM=\"abc\"\n")
                  .empty());
}

class CleanTest : public TempDirTest {
protected:
  // The size matters as well as the path, since the cleaning adds up the bytes it removes. The
  // path goes into a single-quoted shell word, so it must hold no single quote.
  void file(const std::string &path, std::size_t size) {
    std::string full = dir_ + "/" + path;
    EXPECT_EQ(std::system(("mkdir -p \"$(dirname '" + full + "')\"").c_str()), 0);
    std::ofstream(full, std::ios::binary) << std::string(size, 'x');
  }
  // lstat looks at a symbolic link itself, so a link counts as there whether or not its target is.
  bool exists(const std::string &path) {
    struct stat st;
    return ::lstat((dir_ + "/" + path).c_str(), &st) == 0;
  }
};

// Each is 32 hex digits in lower case, the form of an entry directory's name. The files put there
// do not have these MD5s: the cleaning goes by names, not contents.
constexpr const char *a = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char *b = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
constexpr const char *c = "cccccccccccccccccccccccccccccccc";

}  // namespace

TEST_F(CleanTest, WhatNoRecipeNamesGoesWhatIsNotOfTheCacheStays) {
  std::string A = a, B = b, C = c;
  file(A + "/a-1.0.tar.gz", 10);          // named: kept
  file(A + "/a-1.0.tgz", 1000);           // the same MD5 under another name: removed
  file(A + "/.partial-Xy12Ab", 7);        // a download that never ended: removed, uncounted
  file(B + "/b-2.0.tar.gz", 500);         // not named: removed, its directory too
  file(C + "/c-1.0.tar.gz", 20);          // named
  file(C + "/notes/kept", 1);             // a directory in an entry's place: not of the cache
  file("README", 3);                      // not of the cache
  file("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/x", 3);  // no MD5 in lower case: not of the cache
  file("elsewhere/target", 4);
  // No recipe names link.tgz, yet it must stay, and its target with it: a link is not a source of
  // the cache.
  ASSERT_EQ(::symlink((dir_ + "/elsewhere/target").c_str(), (dir_ + "/" + C + "/link.tgz").c_str()),
            0);
  // Both halves of a pair must match: B is named, but with b-1.0.tar.gz, so b-2.0.tar.gz goes.
  packages::NamedSources named = {{A, "a-1.0.tar.gz"}, {C, "c-1.0.tar.gz"}, {B, "b-1.0.tar.gz"}};

  packages::Cleaning cleaning = packages::clean_cache(dir_, named);
  EXPECT_EQ(cleaning.removed, 2u);
  // 1000 for a-1.0.tgz and 500 for b-2.0.tar.gz; the 7 bytes of the partial are not in it.
  EXPECT_EQ(cleaning.bytes, 1500u);
  EXPECT_EQ(cleaning.kept, 2u);
  EXPECT_TRUE(exists(A + "/a-1.0.tar.gz"));
  EXPECT_FALSE(exists(A + "/a-1.0.tgz"));
  EXPECT_FALSE(exists(A + "/.partial-Xy12Ab"));
  EXPECT_FALSE(exists(B));
  EXPECT_TRUE(exists(C + "/c-1.0.tar.gz"));
  EXPECT_TRUE(exists(C + "/notes/kept"));
  EXPECT_TRUE(exists(C + "/link.tgz"));
  EXPECT_TRUE(exists("README"));
  EXPECT_TRUE(exists("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/x"));
  EXPECT_TRUE(exists("elsewhere/target"));

  // Again: nothing more to remove.
  cleaning = packages::clean_cache(dir_, named);
  EXPECT_EQ(cleaning.removed, 0u);
  EXPECT_EQ(cleaning.bytes, 0u);
  EXPECT_EQ(cleaning.kept, 2u);

  // Nothing named: every source goes, the entry directories with them.
  cleaning = packages::clean_cache(dir_, {});
  EXPECT_EQ(cleaning.removed, 2u);
  // The 10 and 20 bytes of the two sources kept until now. C's directory outlives its source
  // because notes/ is still in it.
  EXPECT_EQ(cleaning.bytes, 30u);
  EXPECT_EQ(cleaning.kept, 0u);
  EXPECT_FALSE(exists(A));
  EXPECT_TRUE(exists(C + "/notes/kept"));
}
