#include "packages/build/buildlog.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

#include <dirent.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(BuildLogName, NameVersionDateAndTimeInOneFileName) {
  std::tm t = at(2026, 3, 4, 5, 6, 7);
  EXPECT_EQ(packages::log_name("ffmpeg", "6.1", t), "ffmpeg-6.1-20260304-050607.log");
  EXPECT_EQ(packages::log_name("foo-bar", "1.0", t), "foo-bar-1.0-20260304-050607.log");
  EXPECT_EQ(packages::log_name("x", "../../etc/1-2", t), "x-.._.._etc_1_2-20260304-050607.log");
  EXPECT_EQ(packages::log_name("x", "", t), "x--20260304-050607.log");
}

TEST(BuildLogName, TheLogsOfAPackageAndNoOthers) {
  struct Case {
    const char *file;
    bool of_foo;
  } cases[] = {
      {"foo-1.0-20260304-050607.log", true},
      {"foo--20260304-050607.log", true},
      {"foo-1.0_rc1-20260304-050607.log", true},
      {"foo-bar-1.0-20260304-050607.log", false},  // foo-bar's
      {"foobar-1.0-20260304-050607.log", false},
      {"fo-1.0-20260304-050607.log", false},
      {"foo-1.0-2026030-050607.log", false},
      {"foo-1.0-20260304_050607.log", false},
      {"foo-1.0-20260304-05060x.log", false},
      {"foo-1.0-20260304-050607.txt", false},
      {"foo-20260304-050607.log", false},
      {"foo", false},
      {"", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packages::is_log_of(c.file, "foo"), c.of_foo) << c.file;
  EXPECT_TRUE(packages::is_log_of("foo-bar-1.0-20260304-050607.log", "foo-bar"));
}

class BuildLogTest : public TempDirTest {
protected:
  std::vector<std::string> listing(const std::string &directory) {
    std::vector<std::string> names;
    DIR *dir = ::opendir(directory.c_str());
    while (dir != nullptr) {
      const dirent *entry = ::readdir(dir);
      if (entry == nullptr)
        break;
      if (entry->d_name[0] != '.')
        names.emplace_back(entry->d_name);
    }
    if (dir != nullptr)
      ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

TEST_F(BuildLogTest, TheNewestFiveOfAPackageAreKeptByTheirDateWhateverTheVersion) {
  for (const char *file : {"foo-1.0-20250101-000000.log", "foo-2.0-20240101-000000.log",
                           "foo-1.0-20260101-000000.log", "foo-0.9-20260101-000001.log",
                           "foo-1.1-20230101-000000.log", "foo-1.0-20260102-000000.log",
                           "foo-3.0-20220101-000000.log", "foo-bar-1.0-20000101-000000.log",
                           "foo-notes.txt"})
    write(file, "");
  packages::keep_newest_logs(dir_, "foo", 5);
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{
                               "foo-0.9-20260101-000001.log", "foo-1.0-20250101-000000.log",
                               "foo-1.0-20260101-000000.log", "foo-1.0-20260102-000000.log",
                               "foo-2.0-20240101-000000.log", "foo-bar-1.0-20000101-000000.log",
                               "foo-notes.txt"}));
}

TEST_F(BuildLogTest, HeadingOutputAndTheLastLineInADirectoryMadeForIt) {
  std::string LOG_DIR = dir_ + "/logs";
  mode_t old_mask = ::umask(077);
  std::string path;
  {
    packages::BuildLog log(LOG_DIR, {"foo", "system", "1.0", {"A=1", "B=x y"},
                                     {"TAG=sb", "TMP=/w/1", "OUTPUT=/root"}});
    ::umask(old_mask);
    ASSERT_NE(log.file(), nullptr);
    path = log.path();
    log.file()->write("built\nno line end");
    packages::BuildResult result{true, W_EXITCODE(2, 0), {}};
    EXPECT_TRUE(log.finish(result));
  }
  struct stat st;
  ASSERT_EQ(::stat(LOG_DIR.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750U);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  std::string file = path.substr(LOG_DIR.size() + 1);
  EXPECT_TRUE(std::regex_match(file, std::regex("foo-1\\.0-[0-9]{8}-[0-9]{6}\\.log"))) << file;
  std::string content = read("logs/" + file);
  std::regex expected("Date: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [-+][0-9]{4}\n"
                      "Package: foo\nCategory: system\nVersion: 1\\.0\nOptions: A=1 B=x y\n"
                      "Environment set by pkgkiln: TAG=sb TMP=/w/1 OUTPUT=/root\n\n"
                      "built\nno line end\nExit status 2 after [0-9]+ s\\.\n");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST_F(BuildLogTest, ABuildKilledByASignalAndOneThatCouldNotBeConfined) {
  std::string path;
  {
    packages::BuildLog log(dir_, {"foo", "system", "1.0", {}, {}});
    path = log.path();
    EXPECT_TRUE(log.finish({true, SIGINT, {}}));
  }
  std::string file = path.substr(dir_.size() + 1);
  EXPECT_TRUE(read(file).ends_with("Options: \nEnvironment set by pkgkiln: \n\n"
                                   "Exit status 130 after 0 s.\n"))
      << read(file);
  {
    // In the same second the log is the same one: this build follows.
    packages::BuildLog log(dir_, {"foo", "system", "1.0", {}, {}});
    path = log.path();
    EXPECT_TRUE(log.finish({false, -1, "Cannot confine the build of foo: clone: x."}));
  }
  file = path.substr(dir_.size() + 1);
  EXPECT_TRUE(read(file).ends_with("Environment set by pkgkiln: \n\n"
                                   "Cannot confine the build of foo: clone: x.\n"))
      << read(file);
}

TEST_F(BuildLogTest, ALogThatCannotBeWrittenIsSaidOnceAndNothingElseHappens) {
  write("file", "");
  std::string LOG_DIR = dir_ + "/file/logs";
  {
    Capture out(STDOUT_FILENO, dir_ + "/out");
    packages::BuildLog log(LOG_DIR, {"foo", "system", "1.0", {}, {}});
    EXPECT_EQ(log.file(), nullptr);
    EXPECT_FALSE(log.finish({true, 0, {}}));
  }
  std::string said = read("out");
  EXPECT_TRUE(std::regex_match(said, std::regex("Cannot write the build log " + dir_ +
                                                "/file/logs/foo-1\\.0-[0-9]{8}-[0-9]{6}\\.log: "
                                                "Not a directory\n")))
      << said;
}
