/*
 * Tests a cache of downloaded sources kept on disk by md5 and file name: where it may be opened,
 * how files get in, and how they are checked on the way out. Most tests open a cache below the
 * test's directory, put a file in with keep_copy() or keep_partial(), then look at modes, links
 * and leftovers on disk as well as at the cache's answers. said_ holds what the last open()
 * printed.
 */
#include "packages/sources/cache.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/packages/sources/cachedir.hpp"
#include "tests/unit/tempdir.hpp"

#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/rootonly.hpp"

namespace {

constexpr const char *hello_md5 = "b1946ac92492d2347c6235b4d2611184";  // "hello\n"

using CacheRefusalTest = TempDirTest;

using SourceCacheTest = SourceCacheDirTest;

}  // namespace

TEST_F(CacheRefusalTest, APlaceOthersMayChangeIsRefusedBeforeAnythingIsMadeThere) {
  // Under /tmp, which everybody may write.
  packages::SourceCache cache;
  {
    // The block ends the capture before the text is read back.
    Capture out(STDOUT_FILENO, dir_ + "/said");
    cache = packages::SourceCache::open(dir_ + "/cache/sources");
  }
  EXPECT_FALSE(cache.usable());
  EXPECT_EQ(read("said"), "Refusing the source cache " + dir_ +
                              "/cache/sources: it may be changed by others than root.\n");
  EXPECT_FALSE(exists(dir_ + "/cache"));
  // A cache that was never opened can be asked and holds nothing.
  EXPECT_FALSE(packages::SourceCache().holds(hello_md5, "hello"));
}

TEST_F(SourceCacheTest, MadeWithItsParentsMode0755WhateverTheUmask) {
  // With this umask a plain mkdir of mode 0755 would give 0700, so the modes below show that they
  // are set whatever the umask.
  mode_t umask_was = ::umask(077);
  packages::SourceCache cache = open("var/cache/sources");
  ::umask(umask_was);
  ASSERT_TRUE(cache.usable());
  EXPECT_EQ(said_, "");
  EXPECT_EQ(cache.dir(), dir_ + "/var/cache/sources");
  for (const char *place : {"/var", "/var/cache", "/var/cache/sources"})
    EXPECT_EQ(mode_of(dir_ + place), 0755u) << place;
  // Open again: there, and good.
  EXPECT_TRUE(open("var/cache/sources").usable());
  EXPECT_EQ(said_, "");
}

TEST_F(SourceCacheTest, ACacheOrADirectoryAboveItThatOthersMayChangeIsRefused) {
  ASSERT_TRUE(open("a/b/sources").usable());
  std::string refusal = "Refusing the source cache " + dir_ +
                        "/a/b/sources: it may be changed by others than root.\n";
  // One place at a time is opened up, by group, by others, or above the cache, and then put back
  // to 0755, so each refusal has a single cause. The sticky bit of 01777 does not excuse a
  // directory that all may write.
  struct Case {
    const char *place;
    mode_t mode;
  } cases[] = {{"/a/b/sources", 0775}, {"/a/b/sources", 0757}, {"/a", 0777}, {"/a/b", 01777}};
  for (const Case &c : cases) {
    ASSERT_EQ(::chmod((dir_ + c.place).c_str(), c.mode), 0);
    EXPECT_FALSE(open("a/b/sources").usable()) << c.place;
    EXPECT_EQ(said_, refusal) << c.place;
    ASSERT_EQ(::chmod((dir_ + c.place).c_str(), 0755), 0);
  }
  // The modes are all 0755 again here; only the owner is wrong. Giving a file away like this takes
  // root's rights.
  ASSERT_EQ(::chown((dir_ + "/a/b/sources").c_str(), 65534, 0), 0);
  EXPECT_FALSE(open("a/b/sources").usable());
  EXPECT_EQ(said_, refusal);

  // A plain file at the cache's place, or above it, gives the system's own error and not the
  // refusal.
  put(dir_ + "/file", "not a directory\n");
  EXPECT_FALSE(open("file").usable());
  EXPECT_EQ(said_, "Cannot make the source cache " + dir_ + "/file: Not a directory.\n");
  EXPECT_FALSE(open("file/sources").usable());
  EXPECT_EQ(said_, "Cannot make the source cache " + dir_ + "/file/sources: Not a directory.\n");
}

TEST_F(SourceCacheTest, AnEntryIsKeptAsMd5SlashTarballMode0644AndTakenOutChecked) {
  packages::SourceCache cache = open("sources");
  ASSERT_TRUE(cache.usable());
  std::string entry = dir_ + "/sources/" + hello_md5 + "/hello-1.0.tar.gz";
  EXPECT_EQ(cache.entry(hello_md5, "hello-1.0.tar.gz"), entry);
  EXPECT_FALSE(cache.holds(hello_md5, "hello-1.0.tar.gz"));

  put(dir_ + "/downloaded", "hello\n");
  mode_t umask_was = ::umask(077);
  EXPECT_EQ(cache.keep_copy(dir_ + "/downloaded", hello_md5, "hello-1.0.tar.gz"), 0);
  ::umask(umask_was);
  EXPECT_TRUE(cache.holds(hello_md5, "hello-1.0.tar.gz"));
  EXPECT_EQ(content_of(entry), "hello\n");
  EXPECT_EQ(mode_of(entry), 0644u);
  EXPECT_EQ(mode_of(dir_ + "/sources/" + hello_md5), 0755u);
  EXPECT_TRUE(cache.entry_is_good(hello_md5, "hello-1.0.tar.gz"));
  // Nothing but the entry: no piece of the copy is left.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir_ + "/sources/" + hello_md5 +
                         "')\" = hello-1.0.tar.gz").c_str()),
            0);

  // Taken out over what lies at the place.
  put(dir_ + "/hello-1.0.tar.gz", "older\n");
  EXPECT_TRUE(cache.take(hello_md5, "hello-1.0.tar.gz", dir_ + "/hello-1.0.tar.gz"));
  EXPECT_EQ(content_of(dir_ + "/hello-1.0.tar.gz"), "hello\n");

  // An entry changed in the cache is not taken, and the place stays as it was.
  put(entry, "hellO\n");
  // "hellO" is as long as "hello", so comparing sizes would not notice; only the md5 tells them
  // apart.
  EXPECT_FALSE(cache.entry_is_good(hello_md5, "hello-1.0.tar.gz"));
  put(dir_ + "/hello-1.0.tar.gz", "older\n");
  EXPECT_FALSE(cache.take(hello_md5, "hello-1.0.tar.gz", dir_ + "/hello-1.0.tar.gz"));
  EXPECT_EQ(content_of(dir_ + "/hello-1.0.tar.gz"), "older\n");
  // The whole directory is compared, so a temporary file left by the refused take would show. The
  // name said is the file with open()'s captured output.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir_ + "')\" = \"$(printf '%s\\n' "
                         "downloaded hello-1.0.tar.gz said sources)\"").c_str()),
            0);

  // A link in the cache is not an entry.
  ASSERT_EQ(::unlink(entry.c_str()), 0);
  // The link leads to a file with the right content, so it is refused for being a link and not for
  // its checksum.
  ASSERT_EQ(::symlink((dir_ + "/downloaded").c_str(), entry.c_str()), 0);
  EXPECT_FALSE(cache.holds(hello_md5, "hello-1.0.tar.gz"));
  EXPECT_FALSE(cache.take(hello_md5, "hello-1.0.tar.gz", dir_ + "/hello-1.0.tar.gz"));

  // The link goes, and so does the md5 directory that is empty without it.
  cache.forget(hello_md5, "hello-1.0.tar.gz");
  EXPECT_FALSE(exists(entry));
  EXPECT_FALSE(exists(dir_ + "/sources/" + hello_md5));
}

TEST_F(SourceCacheTest, APartialHasANameOfItsOwnAndBecomesTheEntryWhenKept) {
  packages::SourceCache cache = open("sources");
  ASSERT_TRUE(cache.usable());
  // Starts at -1 so that the 0 below must have been set by partial().
  int error = -1;
  std::string partial = cache.partial(hello_md5, error);
  EXPECT_EQ(error, 0);
  std::string directory = dir_ + "/sources/" + hello_md5 + "/";
  ASSERT_EQ(partial.substr(0, directory.size()), directory);
  std::string name = partial.substr(directory.size());
  EXPECT_TRUE(packages::SourceCache::is_partial_name(name)) << name;
  EXPECT_EQ(name.size(), std::string(".partial-XXXXXX").size());
  EXPECT_FALSE(exists(partial));  // a free name, for wget -nc
  // The first name was not yet made into a file, and still the second call gives another, so two
  // downloads of one source do not meet.
  EXPECT_NE(cache.partial(hello_md5, error), partial);

  put(partial, "hello\n");
  // A download may arrive with a narrower mode; keeping it must bring the entry to 0644.
  ASSERT_EQ(::chmod(partial.c_str(), 0600), 0);
  EXPECT_EQ(cache.keep_partial(partial, hello_md5, "hello-1.0.tar.gz"), 0);
  EXPECT_FALSE(exists(partial));
  EXPECT_EQ(mode_of(directory + "hello-1.0.tar.gz"), 0644u);
  EXPECT_TRUE(cache.entry_is_good(hello_md5, "hello-1.0.tar.gz"));

  // A leading dot or the word partial is not enough to make a partial's name.
  for (const char *source : {"hello-1.0.tar.gz", ".hidden.tar.gz", "partial-1.0.tar.gz"})
    EXPECT_FALSE(packages::SourceCache::is_partial_name(source)) << source;
}

// Inside the cache's file system take() adds a hard link, which the link count shows: 2 after the
// take. A hard link cannot cross file systems, so there the file must be copied and the count
// stays 1.
TEST_F(SourceCacheTest, TakenByALinkOnTheCachesFileSystemCopiedElsewhereCheckedEitherWay) {
  packages::SourceCache cache = open("sources");
  ASSERT_TRUE(cache.usable());
  put(dir_ + "/downloaded", "hello\n");
  ASSERT_EQ(cache.keep_copy(dir_ + "/downloaded", hello_md5, "hello-1.0.tar.gz"), 0);
  std::string entry = cache.entry(hello_md5, "hello-1.0.tar.gz");
  struct stat st;

  ASSERT_TRUE(cache.take(hello_md5, "hello-1.0.tar.gz", dir_ + "/here.tar.gz"));
  ASSERT_EQ(::stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);  // the entry itself, linked
  // Brings the entry's link count back to 1, which the check after the copy relies on.
  ASSERT_EQ(::unlink((dir_ + "/here.tar.gz").c_str()), 0);

  // Another file system: /dev/shm, where there is one.
  struct stat shm, here;
  // Equal device numbers mean one file system, where a copy could not be told from the link case.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no other file system to copy into";
  // mkdtemp writes the final name over the X's, so this must be an array that can be changed.
  char elsewhere[] = "/dev/shm/pkgkiln-take.XXXXXX";
  ASSERT_NE(::mkdtemp(elsewhere), nullptr);
  std::string there = std::string(elsewhere) + "/hello-1.0.tar.gz";
  // The copy is a new file, so this umask would make it 0600 if its mode were not set afterwards.
  mode_t umask_was = ::umask(077);
  EXPECT_TRUE(cache.take(hello_md5, "hello-1.0.tar.gz", there));
  ::umask(umask_was);
  EXPECT_EQ(content_of(there), "hello\n");
  EXPECT_EQ(mode_of(there), 0644u);
  ASSERT_EQ(::stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);  // a copy
  // A changed entry is taken neither way, and leaves nothing behind.
  put(entry, "hellO\n");
  // The good copy taken before is still there, and the refused take must leave it alone.
  EXPECT_FALSE(cache.take(hello_md5, "hello-1.0.tar.gz", there));
  EXPECT_EQ(content_of(there), "hello\n");
  EXPECT_FALSE(cache.take(hello_md5, "hello-1.0.tar.gz", dir_ + "/here.tar.gz"));
  EXPECT_FALSE(exists(dir_ + "/here.tar.gz"));
  // The directory is removed only if it holds the one expected file; anything else fails the test
  // and stays to be looked at.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + std::string(elsewhere) +
                         "')\" = hello-1.0.tar.gz && rm -r '" + elsewhere + "'").c_str()),
            0);
}
