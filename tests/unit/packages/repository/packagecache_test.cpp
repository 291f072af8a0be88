/*
 * Checks the cache of package contents and known signatures that is kept in a file between runs.
 * Contents are found by MD5 and size, signatures by two MD5s and a key. A cache is read, asked and
 * added to, then written; only entries asked for or added since the reading are written again, so
 * unused ones drop out. A file that is not in the right form reads as an empty cache.
 */
#include "packages/repository/packagecache.hpp"

#include <gtest/gtest.h>

#include "tests/unit/tempdir.hpp"

namespace {

using packages::CachedContents;
using packages::PackageCache;

const std::string md5_a = "0123456789abcdef0123456789abcdef";
const std::string md5_b = "fedcba9876543210fedcba9876543210";
const std::string key = "D3076BC3E783EE747F09B8B70368EF579C7BA3B6";

class PackageCacheTest : public TempDirTest {};

TEST_F(PackageCacheTest, WhatWasUsedOrKeptIsReadBackAndNothingElse) {
  std::string file = dir_ + "/repository.cache";
  {
    // The file is not there yet, which gives an empty cache and no error.
    PackageCache cache = PackageCache::read(file);
    EXPECT_EQ(cache.contents(md5_a, 10), nullptr);
    EXPECT_FALSE(cache.signature_known(md5_a, md5_b, key));
    cache.keep_contents(md5_a, 10, CachedContents{10240, "drwxr-xr-x root/root 0 x ./\n"});
    cache.keep_contents(md5_b, 20, CachedContents{20480, "-rw-r--r-- root/root 3 x ./b\n"});
    cache.keep_signature(md5_a, md5_b, key);
    // The same two sums the other way round make another signature: their order counts.
    cache.keep_signature(md5_b, md5_a, key);
    ASSERT_TRUE(cache.write(file));
  }
  {
    PackageCache cache = PackageCache::read(file);
    // Asking is also what keeps this entry for the write below, as signature_known does for the
    // signature.
    const CachedContents *a = cache.contents(md5_a, 10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->uncompressed, 10240u);
    EXPECT_EQ(a->listing, "drwxr-xr-x root/root 0 x ./\n");
    EXPECT_EQ(cache.contents(md5_a, 11), nullptr);  // another size is another content
    EXPECT_TRUE(cache.signature_known(md5_a, md5_b, key));
    EXPECT_FALSE(cache.signature_known(md5_a, md5_a, key));
    // Only the first character of the key differs, which is enough to make it unknown.
    EXPECT_FALSE(cache.signature_known(md5_a, md5_b, "0" + key.substr(1)));
    // b and its signature were not asked for: they go.
    ASSERT_TRUE(cache.write(file));
  }
  PackageCache cache = PackageCache::read(file);
  EXPECT_NE(cache.contents(md5_a, 10), nullptr);
  EXPECT_EQ(cache.contents(md5_b, 20), nullptr);
  EXPECT_TRUE(cache.signature_known(md5_a, md5_b, key));
  EXPECT_FALSE(cache.signature_known(md5_b, md5_a, key));
}

TEST_F(PackageCacheTest, ADamagedFileIsAnEmptyCache) {
  // The form is a header, then for a package a "P" line with MD5, size and uncompressed size, then
  // its listing, each ended by a zero byte. These bytes are added as characters because one inside
  // a literal would end the string there.
  std::string good = std::string("pkgkiln repository cache 1") + '\0' + "P " + md5_a + " 10 10240" +
                     '\0' + "listing\n" + '\0';
  // The header is 26 bytes long, so substr(26) goes on from its zero byte. The third text has no
  // proper MD5, and the last has no listing after its "P" line.
  std::string damaged[] = {
      good.substr(0, good.size() - 1),                                 // cut short
      "pkgkiln repository cache 2" + good.substr(26),                  // another form
      std::string("pkgkiln repository cache 1") + '\0' + "P xyz 10 1" + '\0' + "l" + '\0',
      std::string("pkgkiln repository cache 1") + '\0' + "P " + md5_a + " 10 10240" + '\0',
  };
  // The undamaged text must be read first: it shows that the cases below fail for their damage and
  // not for a wrong form.
  PackageCache cache = PackageCache::read(write("good", good));
  EXPECT_NE(cache.contents(md5_a, 10), nullptr);
  for (const std::string &text : damaged) {
    PackageCache cache = PackageCache::read(write("damaged", text));
    EXPECT_EQ(cache.contents(md5_a, 10), nullptr);
  }
}

}  // namespace
