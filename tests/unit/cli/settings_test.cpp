#include "cli/settings.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class SettingsTest : public TempDirTest {
protected:
  // The settings of a file holding content, with what was said in "said".
  std::optional<cli::Settings> settings_of(const std::string &content, mode_t mode = 0644) {
    std::string path = write("pkgkiln.conf", content);
    ::chmod(path.c_str(), mode);
    Capture out(STDOUT_FILENO, dir_ + "/said");
    return cli::read_settings(path);
  }
};

}  // namespace

TEST_F(SettingsTest, NoFileEveryDefault) {
  std::optional<cli::Settings> settings = cli::read_settings(dir_ + "/pkgkiln.conf");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->MIRROR, "");
  EXPECT_EQ(settings->LOG_DIR, "/var/log/pkgkiln");
  EXPECT_EQ(settings->LOCAL_DIR, "/etc/pkgkiln/local");
  EXPECT_TRUE(settings->HOLD.empty());
  EXPECT_EQ(settings->JOBS, "");
  EXPECT_EQ(settings->OPTIONS_DIR, "/etc/pkgkiln/options");
}

TEST_F(SettingsTest, EveryKeyTheLastLineOfAKeyCounting) {
  std::optional<cli::Settings> settings = settings_of(
      "# the machine's settings\n"
      "\n"
      "MIRROR=\"rsync://mirror.example.net/slackbuilds/\"\n"
      "LOG_DIR=/srv/logs\n"
      "LOCAL_DIR=\"/srv/my recipes\"\n"
      "HOLD=\"ffmpeg  jack\tmesa\"\n"
      "JOBS=8\n"
      "JOBS=12\n");
  ASSERT_TRUE(settings);
  EXPECT_EQ(read("said"), "");
  EXPECT_EQ(settings->MIRROR, "rsync://mirror.example.net/slackbuilds/");
  EXPECT_EQ(settings->LOG_DIR, "/srv/logs");
  EXPECT_EQ(settings->LOCAL_DIR, "/srv/my recipes");
  EXPECT_EQ(settings->HOLD, (std::vector<std::string>{"ffmpeg", "jack", "mesa"}));
  EXPECT_TRUE(settings->is_held("jack"));
  EXPECT_FALSE(settings->is_held("jac"));
  EXPECT_EQ(settings->JOBS, "12");
}

TEST_F(SettingsTest, ALineThatIsNoSettingIsSaidWithItsNumberAndNothingIsTaken) {
  const char *lines[] = {
      "NOSUCH=1",
      "jobs=4",
      "JOBS=four",
      "JOBS=0",
      "JOBS=04",
      "JOBS=12345",
      "JOBS=",
      "MIRROR=http://mirror.example.net/slackbuilds/",
      "MIRROR=rsync://mirror.example.net/slackbuilds",
      "MIRROR=rsync:///slackbuilds/",
      "MIRROR=-rsync://x/",
      "LOG_DIR=var/log",
      "LOG_DIR=",
      "LOCAL_DIR=~/recipes",
      "JOBS=\"4",
      " JOBS=4",
      "export JOBS=4",
      "just words",
      "HOLD=base,app",
      "HOLD=\"base;app\"",
      "HOLD=a/b",
      "HOLD='base",
      "HOLD=\"base\"app",
  };
  for (const char *line : lines) {
    std::optional<cli::Settings> settings = settings_of(std::string("# first\nJOBS=2\n") + line +
                                                        "\nHOLD=x\n");
    EXPECT_FALSE(settings) << line;
    EXPECT_EQ(read("said"), dir_ + "/pkgkiln.conf:3: not a setting: " + line + "\n") << line;
  }
}

TEST_F(SettingsTest, QuotesOfEitherKindCommentsAndLinesOfAnyLength) {
  std::string names;
  for (int i = 0; i < 60; ++i)
    names += "held-" + std::to_string(i) + " ";
  std::optional<cli::Settings> settings = settings_of(
      "LOG_DIR=/srv/logs # where the logs go\n"
      "LOCAL_DIR='/srv/my recipes'  \n"
      "JOBS=4\t\n"
      "HOLD=" + names + "g++ lib_x.y # the last\n");
  ASSERT_TRUE(settings);
  EXPECT_EQ(read("said"), "");
  EXPECT_EQ(settings->LOG_DIR, "/srv/logs");
  EXPECT_EQ(settings->LOCAL_DIR, "/srv/my recipes");
  EXPECT_EQ(settings->JOBS, "4");
  ASSERT_EQ(settings->HOLD.size(), 62U);
  EXPECT_TRUE(settings->is_held("held-59"));
  EXPECT_TRUE(settings->is_held("g++"));
  EXPECT_TRUE(settings->is_held("lib_x.y"));
}

TEST_F(SettingsTest, WhatCannotBeSeenInALineThatIsNoSettingIsShownEscaped) {
  EXPECT_FALSE(settings_of("\xEF\xBB\xBFJOBS=2\n"));
  EXPECT_EQ(read("said"), dir_ + "/pkgkiln.conf:1: not a setting: \\xEF\\xBB\\xBFJOBS=2\n");
  EXPECT_FALSE(settings_of("JOBS=2\nJOBS=\x1b[2J3\n"));
  EXPECT_EQ(read("said"), dir_ + "/pkgkiln.conf:2: not a setting: JOBS=\\x1B[2J3\n");

  // A settings file that is a directory: said, with its name.
  ::unlink((dir_ + "/pkgkiln.conf").c_str());
  ASSERT_EQ(::mkdir((dir_ + "/pkgkiln.conf").c_str(), 0755), 0);
  {
    Capture out(STDOUT_FILENO, dir_ + "/said");
    EXPECT_FALSE(cli::read_settings(dir_ + "/pkgkiln.conf"));
  }
  EXPECT_EQ(read("said"), "Cannot read " + dir_ + "/pkgkiln.conf: Is a directory.\n");
}

TEST_F(SettingsTest, AFileOthersThanRootMayChangeIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "files owned by others need root";
  std::string refusal = "Refusing " + dir_ + "/pkgkiln.conf: it may be changed by others than root.\n";
  for (mode_t mode : {0664, 0646, 0666}) {
    EXPECT_FALSE(settings_of("JOBS=2\n", mode)) << std::oct << mode;
    EXPECT_EQ(read("said"), refusal);
  }
  write("pkgkiln.conf", "JOBS=2\n");
  ASSERT_EQ(::chown((dir_ + "/pkgkiln.conf").c_str(), 65534, 0), 0);
  {
    Capture out(STDOUT_FILENO, dir_ + "/said");
    EXPECT_FALSE(cli::read_settings(dir_ + "/pkgkiln.conf"));
  }
  EXPECT_EQ(read("said"), refusal);
  ASSERT_EQ(::chown((dir_ + "/pkgkiln.conf").c_str(), 0, 0), 0);
  EXPECT_TRUE(settings_of("JOBS=2\n", 0600));
}

TEST(Mirror, TheHostOfAnRsyncBase) {
  EXPECT_EQ(cli::mirror_host("rsync://slackbuilds.org/slackbuilds/"), "slackbuilds.org");
  EXPECT_EQ(cli::mirror_host("rsync://mirror.example.net:8873/sb/15/"), "mirror.example.net:8873");
  EXPECT_EQ(cli::mirror_host("rsync://me@mirror.example.net/sb/"), "mirror.example.net");
}
