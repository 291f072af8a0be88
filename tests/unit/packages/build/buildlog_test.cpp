/*
 * Checks the life of a build log: its name, its heading, the build's output, the closing line and
 * the removal of old logs. A BuildLog makes its file when constructed, takes output through
 * file(), and finish adds the result; where no log can be made, file() is null and finish returns
 * false. Most tests hand in an opened directory, because the temporary one would not pass the
 * check for a place only root may change. The last two leave it out to reach the refusal and the
 * failure.
 */
#include "packages/build/buildlog.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Takes the date as people write it: std::tm counts years from 1900 and months from 0, so 2026 and
// 3 are stored as 126 and 2.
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
  // Slashes and dashes of the version become underscores. A slash would lead out of the log
  // directory, and a dash would blur where the version begins when the name is taken apart again.
  EXPECT_EQ(packages::log_name("x", "../../etc/1-2", t), "x-.._.._etc_1_2-20260304-050607.log");
  EXPECT_EQ(packages::log_name("x", "", t), "x--20260304-050607.log");
  // The number is for a name already taken. It starts at 2, so is_log_of below refuses a "-1" as
  // well as a "-02".
  EXPECT_EQ(packages::log_name("x", "1.0", t, 2), "x-1.0-20260304-050607-2.log");
  EXPECT_EQ(packages::log_name("x", "1.0", t, 13), "x-1.0-20260304-050607-13.log");
}

TEST(BuildLogName, TheLogsOfAPackageAndNoOthers) {
  struct Case {
    const char *file;
    bool of_foo;
  } cases[] = {
      {"foo-1.0-20260304-050607.log", true},
      {"foo-1.0-20261231-235959.log", true},
      {"foo--20260304-050607.log", true},
      {"foo-1.0_rc1-20260304-050607.log", true},
      {"foo-1.0-20260304-050607-2.log", true},
      {"foo-1.0-20260304-050607-37.log", true},
      {"foo--20260304-050607-2.log", true},
      {"foo-1.0-20260304-050607-1.log", false},
      {"foo-1.0-20260304-050607-02.log", false},
      {"foo-1.0-20260304-050607-.log", false},
      {"foo-1.0-20260304-050607-x.log", false},
      {"foo-1.0-20260304-050607-2-2.log", false},
      {"foo-bar-1.0-20260304-050607.log", false},  // foo-bar's
      {"foo-bar-1.0-20260304-050607-2.log", false},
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
  // A version holds no dash, which tells foo's logs from foo-bar's: in
  // "foo-bar-1.0-20260304-050607.log" the part after "foo-" would need the version "bar-1.0". An
  // empty version is still one, as in "foo--20260304-050607.log".
  for (const Case &c : cases)
    EXPECT_EQ(packages::is_log_of(c.file, "foo"), c.of_foo) << c.file;
  EXPECT_TRUE(packages::is_log_of("foo-bar-1.0-20260304-050607.log", "foo-bar"));
  EXPECT_TRUE(packages::is_log_of("foo-bar-1.0-20260304-050607-2.log", "foo-bar"));
}

class BuildLogTest : public TempDirTest {
protected:
  // The names in a directory without those that begin with a dot, sorted because readdir gives
  // them in no set order. A directory that cannot be opened gives an empty list.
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

  // The directory of the test opened, as open_log_directory hands it on
  // (the test's own directory, under /tmp, is no place only root may
  // change: that is checked at the end to end).
  runtime::Descriptor opened(const std::string &directory) {
    return runtime::Descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

  // Writes file with its modification time at seconds.
  void write_at(const std::string &file, std::time_t seconds) {
    write(file, "");
    // Access and modification time are both set, to whole seconds, so that the order of the logs
    // does not hang on how fast the test runs.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ + "/" + file).c_str(), times, 0), 0);
  }
};

}  // namespace

// The time in the names says nothing: the clock may have been wrong, or
// the zone another, when they were written.
TEST_F(BuildLogTest, TheNewestFiveOfAPackageByModificationTimeAreKeptTheOneJustWrittenAlways) {
  write_at("foo-1.0-20250101-000000.log", 1000);
  write_at("foo-2.0-20990101-000000.log", 2000);  // a name from a clock gone wrong
  write_at("foo-1.0-20260101-000000.log", 3000);
  write_at("foo-0.9-20260101-000001.log", 4000);
  write_at("foo-1.1-20230101-000000.log", 5000);
  write_at("foo-1.0-20230101-000000-2.log", 6000);
  write_at("foo-3.0-20220101-000000.log", 7000);
  write_at("foo-bar-1.0-20000101-000000.log", 1);
  write_at("foo-notes.txt", 1);
  runtime::Descriptor directory = opened(dir_);
  // Of the seven logs of foo the two oldest go, those at 1000 and 2000, though the second has the
  // latest date in its name. The files of foo-bar and the notes are older still but are no logs of
  // foo, so they are neither counted nor removed.
  packages::keep_newest_logs(directory.get(), "foo", 5, "");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{
                               "foo-0.9-20260101-000001.log", "foo-1.0-20230101-000000-2.log",
                               "foo-1.0-20260101-000000.log", "foo-1.1-20230101-000000.log",
                               "foo-3.0-20220101-000000.log", "foo-bar-1.0-20000101-000000.log",
                               "foo-notes.txt"}));

  // The clock set back: the log just written is the oldest by its time,
  // and stays all the same.
  write_at("foo-1.2-20200101-000000.log", 10);
  // Six logs of foo now stand there. The one named here keeps its place among the five in spite of
  // its time of 10, so the one at 3000 has to go instead.
  packages::keep_newest_logs(directory.get(), "foo", 5, "foo-1.2-20200101-000000.log");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{
                               "foo-0.9-20260101-000001.log", "foo-1.0-20230101-000000-2.log",
                               "foo-1.1-20230101-000000.log", "foo-1.2-20200101-000000.log",
                               "foo-3.0-20220101-000000.log", "foo-bar-1.0-20000101-000000.log",
                               "foo-notes.txt"}));
}

TEST_F(BuildLogTest, HeadingOutputAndTheLastLine) {
  // A mask of 077 would cut a file made with mode 0640 down to 0600; the mode checked below shows
  // that the log gets its group read bit all the same.
  mode_t old_mask = ::umask(077);
  std::string path;
  {
    packages::BuildLog log(dir_, {"foo", "system", "1.0", {"A=1", "B=x y"},
                                  {"TAG=sb", "TMP=/w/1", "OUTPUT=/root"}},
                           opened(dir_));
    ::umask(old_mask);
    ASSERT_NE(log.file(), nullptr);
    path = log.path();
    // Output that stops in the middle of a line: finish has to end that line first, or the exit
    // status would run on behind it.
    log.file()->write("built\nno line end");
    // The status is in the form wait gives, not a bare exit code: W_EXITCODE(2, 0) is 2 shifted
    // left by eight bits, 512, and is logged as exit status 2.
    packages::BuildResult result{true, W_EXITCODE(2, 0), {}};
    EXPECT_TRUE(log.finish(result));
  }
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  std::string file = path.substr(dir_.size() + 1);
  EXPECT_TRUE(std::regex_match(file, std::regex("foo-1\\.0-[0-9]{8}-[0-9]{6}\\.log"))) << file;
  std::string content = read(file);
  std::regex expected("Date: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [-+][0-9]{4}\n"
                      "Package: foo\nCategory: system\nVersion: 1\\.0\nOptions: A=1 B=x y\n"
                      "Environment set by pkgkiln: TAG=sb TMP=/w/1 OUTPUT=/root\n\n"
                      "built\nno line end\nExit status 2 after [0-9]+ s\\.\n");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST_F(BuildLogTest, ABuildKilledByASignalAndOneThatCouldNotBeConfined) {
  std::string path;
  {
    packages::BuildLog log(dir_, {"foo", "system", "1.0", {}, {}}, opened(dir_));
    path = log.path();
    // A bare signal number is the wait status of a process killed by that signal. SIGINT is 2,
    // logged the way a shell counts it: 128 + 2 = 130.
    EXPECT_TRUE(log.finish({true, SIGINT, {}}));
  }
  std::string file = path.substr(dir_.size() + 1);
  // Without options the line ends after its colon.
  EXPECT_TRUE(read(file).ends_with("Options:\nEnvironment set by pkgkiln:\n\n"
                                   "Exit status 130 after 0 s.\n"))
      << read(file);
  std::string first = path;
  {
    packages::BuildLog log(dir_, {"foo", "system", "1.0", {}, {}}, opened(dir_));
    path = log.path();
    // A build that never ran has no exit status, so its message stands as the last line in place
    // of "Exit status".
    EXPECT_TRUE(log.finish({false, -1, "Cannot confine the build of foo: clone: x."}));
  }
  // A log of its own, never the first one's.
  EXPECT_NE(path, first);
  file = path.substr(dir_.size() + 1);
  EXPECT_TRUE(read(file).ends_with("Environment set by pkgkiln:\n\n"
                                   "Cannot confine the build of foo: clone: x.\n"))
      << read(file);
  EXPECT_TRUE(read(first.substr(dir_.size() + 1)).ends_with("Exit status 130 after 0 s.\n"));
}

// Two builds in one second, one name in two categories, or a fifo someone
// put at the next log's name: the log is made new under the next number.
TEST_F(BuildLogTest, ATakenNameGivesTheNextNumberAndWhatStandsThereIsNeverOpened) {
  std::time_t now = std::time(nullptr);
  // The second may change before the log is made, so the names of three seconds are taken, from
  // now to now + 2. In each the plain name is a fifo and number 2 a file, which leaves number 3
  // whichever second it is.
  for (std::time_t t = now; t < now + 3; ++t) {
    std::tm local{};
    ASSERT_NE(localtime_r(&t, &local), nullptr);
    ASSERT_EQ(::mkfifo((dir_ + "/" + packages::log_name("foo", "1.0", local)).c_str(), 0600), 0);
    write(packages::log_name("foo", "1.0", local, 2), "someone else's\n");
  }
  std::string path;
  {
    packages::BuildLog log(dir_, {"foo", "system", "1.0", {}, {}}, opened(dir_));
    // Getting this far already says something: a plain open of a fifo for writing waits until
    // somebody reads from it, and nobody does here.
    ASSERT_NE(log.file(), nullptr);
    path = log.path();
    EXPECT_TRUE(log.finish({true, 0, {}}));
  }
  EXPECT_TRUE(std::regex_match(path.substr(dir_.size() + 1),
                               std::regex("foo-1\\.0-[0-9]{8}-[0-9]{6}-3\\.log")))
      << path;
  EXPECT_TRUE(read(path.substr(dir_.size() + 1)).starts_with("Date: "));
  // The files under number 2 must hold what they held before, neither emptied nor added to.
  for (const std::string &name : listing(dir_)) {
    if (name.ends_with("-2.log")) {
      EXPECT_EQ(read(name), "someone else's\n") << name;
    }
  }
}

TEST_F(BuildLogTest, ALogDirectoryOthersMayChangeIsRefusedOncePerRunAndNoLogWritten) {
  // Write permission for everyone is enough for the refusal. With no descriptor handed in, the
  // constructor has to open and check the directory itself.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  {
    Capture out(STDOUT_FILENO, dir_ + "/out");
    // Two packages in one run, yet the line is expected once. Only the file of the captured output
    // may be in the directory afterwards.
    for (const char *name : {"foo", "bar"}) {
      packages::BuildLog log(dir_, {name, "system", "1.0", {}, {}});
      EXPECT_EQ(log.file(), nullptr);
      EXPECT_FALSE(log.finish({true, 0, {}}));
    }
  }
  EXPECT_EQ(read("out"), "Refusing the log directory " + dir_ +
                             ": it may be changed by others than root.\n");
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"out"});
}

TEST_F(BuildLogTest, ALogThatCannotBeWrittenIsSaidOnceAndNothingElseHappens) {
  write("file", "");
  // A plain file stands where a directory is needed, so the path fails with ENOTDIR even for root,
  // whom missing permissions would not stop.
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
