#include "packages/trust/md5cache.hpp"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/unit/tempdir.hpp"

namespace {

using packages::FileMd5;
using packages::Md5Cache;

const std::string hello_md5 = "b1946ac92492d2347c6235b4d2611184";  // "hello\n"
const std::string jello_md5 = "b2a4b403048802992c3671afccb9f13b";  // "jello\n"
// A remembered MD5 that is no file's shows where an answer came from.
const std::string fake_md5 = "0123456789abcdef0123456789abcdef";
const std::string header = std::string("pkgkiln MD5 cache 1") + '\0';

class Md5CacheTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    file_ = write("README", "hello\n");
    cache_file_ = dir_ + "/15.0.md5cache";
  }

  // The cache record of the file at path as it is now, with md5.
  std::string record(const std::string &path, const std::string &md5, const std::string &listed) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    return md5 + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + " " +
           std::to_string(st.st_ctim.tv_nsec) + " " + listed + '\0';
  }

  FileMd5 md5_of_readme(const std::string &cache_text) {
    write("15.0.md5cache", cache_text);
    return Md5Cache::read(cache_file_).md5_of(dir_, "README");
  }

  std::string file_;
  std::string cache_file_;
};

TEST_F(Md5CacheTest, AnUnchangedFileTakesItsRememberedMd5AndAChangedOneIsHashedAgain) {
  std::string cache_text = header + record(file_, fake_md5, "README");
  FileMd5 found = md5_of_readme(cache_text);
  EXPECT_EQ(found.state, FileMd5::State::known);
  EXPECT_EQ(found.md5_text(), fake_md5);
  EXPECT_FALSE(found.hashed);

  // The same size and modification time, forged with utimensat as touch -r
  // does: the status-change time still tells.
  struct stat before;
  ASSERT_EQ(lstat(file_.c_str(), &before), 0);
  // Past the tick of the file system's clock the file was made in (the
  // cache remembers only files long past theirs).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write("README", "jello\n");
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  found = md5_of_readme(cache_text);
  EXPECT_EQ(found.state, FileMd5::State::known);
  EXPECT_EQ(found.md5_text(), jello_md5);
  EXPECT_TRUE(found.hashed);
  EXPECT_FALSE(found.settled);  // changed a moment ago

  // Another file put in its place under the same name.
  write("README", "hello\n");
  cache_text = header + record(file_, fake_md5, "README");
  ASSERT_EQ(rename(write("new", "hello\n").c_str(), file_.c_str()), 0);
  found = md5_of_readme(cache_text);
  EXPECT_EQ(found.md5_text(), hello_md5);
  EXPECT_TRUE(found.hashed);
}

TEST_F(Md5CacheTest, AFileWithoutAnEntryIsHashed) {
  FileMd5 found = md5_of_readme(header + record(file_, fake_md5, "OTHER"));
  EXPECT_EQ(found.state, FileMd5::State::known);
  EXPECT_EQ(found.md5_text(), hello_md5);
  EXPECT_TRUE(found.hashed);
  EXPECT_EQ(Md5Cache().md5_of(dir_, "README").md5_text(), hello_md5);
}

TEST_F(Md5CacheTest, ACacheFileNotWhollyInTheCachesFormIsAnEmptyCache) {
  std::string good = record(file_, fake_md5, "README");
  std::string other = record(file_, fake_md5, "OTHER");
  // Each is an otherwise good cache spoilt in one place.
  const std::string spoilt[] = {
      "",
      good,                                                  // no header
      "pkgkiln MD5 cache 2" + std::string(1, '\0') + good,   // another form
      header + good.substr(0, good.size() - 1),              // the last record cut short
      header + other + "garbage" + '\0' + good,              // a record of another shape
      header + other + fake_md5.substr(1) + good.substr(32),  // a short digest
      header + "0123456789ABCDEF0123456789ABCDEF" + good.substr(32),  // capitals
      header + fake_md5 + " -1" + good.substr(good.find(' ', 33)),    // a negative device
      header + good.substr(0, good.rfind(' ') + 1) + '\0',            // no path
      header + good.substr(0, good.find(' ', 33)) + "  " + good.substr(good.find(' ', 33) + 1),
  };
  ASSERT_EQ(md5_of_readme(header + other + good).md5_text(), fake_md5);  // unspoilt
  for (const std::string &text : spoilt) {
    FileMd5 found = md5_of_readme(text);
    EXPECT_EQ(found.md5_text(), hello_md5) << testing::PrintToString(text);
    EXPECT_TRUE(found.hashed);
  }
  // A cache file that is no file: a directory, or missing.
  ASSERT_EQ(unlink(cache_file_.c_str()), 0);
  EXPECT_EQ(Md5Cache::read(cache_file_).md5_of(dir_, "README").md5_text(), hello_md5);
  ASSERT_EQ(mkdir(cache_file_.c_str(), 0700), 0);
  EXPECT_EQ(Md5Cache::read(cache_file_).size(), 0u);
}

TEST_F(Md5CacheTest, MissingUnreadableAndLinkedFiles) {
  Md5Cache cache;
  EXPECT_EQ(cache.md5_of(dir_, "gone").state, FileMd5::State::missing);
  EXPECT_EQ(cache.md5_of(dir_, "README/under").state, FileMd5::State::missing);
  ASSERT_EQ(symlink(file_.c_str(), (dir_ + "/link").c_str()), 0);
  EXPECT_EQ(cache.md5_of(dir_, "link").state, FileMd5::State::unreadable);
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0700), 0);
  EXPECT_EQ(cache.md5_of(dir_, "dir").state, FileMd5::State::unreadable);
  // A link is no file however it is remembered.
  write("15.0.md5cache", header + record(dir_ + "/link", hello_md5, "link"));
  EXPECT_EQ(Md5Cache::read(cache_file_).md5_of(dir_, "link").state, FileMd5::State::unreadable);
}

TEST_F(Md5CacheTest, SettledFilesAreWrittenAndReadBackAndWhatAPassDidNotKeepIsForgotten) {
  write("other", "hello\n");
  write("fresh", "hello\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  write("fresh", "hello\n");  // changed a moment ago: hashed, not remembered
  Md5Cache cache = Md5Cache::read(cache_file_);
  for (const char *name : {"README", "other", "fresh"}) {
    FileMd5 found = cache.md5_of(dir_, name);
    EXPECT_EQ(found.settled, std::string(name) != "fresh") << name;
    cache.keep(name, found);
  }
  cache.end_pass();
  ASSERT_TRUE(cache.write(cache_file_));
  EXPECT_EQ(cache.size(), 2u);

  // Read back, the two are remembered; a pass over one forgets the other.
  Md5Cache again = Md5Cache::read(cache_file_);
  EXPECT_EQ(again.size(), 2u);
  FileMd5 found = again.md5_of(dir_, "README");
  EXPECT_FALSE(found.hashed);
  EXPECT_EQ(found.md5_text(), hello_md5);
  again.keep("README", found);
  again.end_pass();
  ASSERT_TRUE(again.write(cache_file_));
  EXPECT_EQ(Md5Cache::read(cache_file_).size(), 1u);

  // A pass that changes nothing leaves the file as it is.
  struct stat before, after;
  ASSERT_EQ(stat(cache_file_.c_str(), &before), 0);
  Md5Cache same = Md5Cache::read(cache_file_);
  same.keep("README", same.md5_of(dir_, "README"));
  same.end_pass();
  ASSERT_TRUE(same.write(cache_file_));
  ASSERT_EQ(stat(cache_file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
