/*
 * Drives cli::read_settings with real files in a temporary directory and checks both what it
 * returns and what it prints. Most tests pass their content to settings_of, which writes
 * pkgkiln.conf, sets its mode and reads it while standard output goes to the file "said". Accepted
 * values are then compared field by field; a refused file gives an empty optional and an exact
 * message in "said". Each Capture empties "said" when it opens, so a test must read the message
 * before it calls settings_of again.
 */
#include "cli/settings.hpp"
#include "runtime/text.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// dir_, write and read come from TempDirTest; settings_of adds the round trip through a settings
// file, always under the same name, so that messages can be compared with a fixed path.
class SettingsTest : public TempDirTest {
protected:
  // The settings of a file holding content, with what was said in "said".
  std::optional<cli::Settings> settings_of(const std::string &content, mode_t mode = 0644) {
    // The chmod after the write gives exactly the mode asked for: unlike the mode of a file being
    // created, it is not cut down by the umask, so 0666 arrives as 0666.
    std::string path = write("pkgkiln.conf", content);
    ::chmod(path.c_str(), mode);
    // Opened once the file is ready and closed on return, after the result is made: its destructor
    // flushes the console and restores standard output, so the caller finds "said" complete.
    Capture out(STDOUT_FILENO, dir_ + "/said");
    return cli::read_settings(path);
  }
};

}  // namespace

// A missing file is no failure: the optional is filled and holds the defaults. These values are
// the contract for a machine without a settings file, so a changed default must be changed here
// too.
TEST_F(SettingsTest, NoFileEveryDefault) {
  std::optional<cli::Settings> settings = cli::read_settings(dir_ + "/pkgkiln.conf");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->MIRROR, "");
  EXPECT_EQ(settings->LOG_DIR, "/var/log/pkgkiln");
  EXPECT_EQ(settings->LOCAL_DIR, "/etc/pkgkiln/local");
  EXPECT_TRUE(settings->HOLD.empty());
  // JOBS is kept as text and empty stands for no JOBS line, since the line "JOBS=" is itself
  // refused; BUILD_JOBS is a number and starts at 1.
  EXPECT_EQ(settings->JOBS, "");
  EXPECT_EQ(settings->OPTIONS_DIR, "/etc/pkgkiln/options");
  EXPECT_EQ(settings->sources.SOURCE_DIR, "/var/cache/pkgkiln/sources");
  EXPECT_EQ(settings->sources.SOURCE_ARCHIVE, "https://slackware.uk/sbosrcarch/by-md5/");
  EXPECT_EQ(settings->sources.DOWNLOAD_JOBS, 4u);
  // This is 32766 * 65536; with the 65535 ids that follow the first, the default range ends at
  // 2147418111, still below 2^31.
  EXPECT_EQ(settings->build_limits.first_id, 2147352576U);
  EXPECT_EQ(settings->build_limits.tmp_size, "50%");
  EXPECT_EQ(settings->build_limits.processes, 4096UL);
  EXPECT_EQ(settings->build_limits.memory, "");
  EXPECT_EQ(settings->BUILD_JOBS, 1u);
  EXPECT_FALSE(settings->KEEP_GOING);
  EXPECT_EQ(settings->NICE, 0);
  EXPECT_EQ(settings->REPOSITORY_DIR, "");
  EXPECT_EQ(settings->SIGNING_HOME, "/etc/pkgkiln/signing");
}

TEST_F(SettingsTest, TheConfinedBuildsIdsAndLimits) {
  // 1000000 is the top of the range for BUILD_PROCESSES: one more is among the refused lines
  // further down.
  std::optional<cli::Settings> settings = settings_of(
      "BUILD_IDS=100000\n"
      "BUILD_TMP_SIZE=2g\n"
      "BUILD_PROCESSES=1000000\n"
      "BUILD_MEMORY=8G\n");
  ASSERT_TRUE(settings);
  EXPECT_EQ(read("said"), "");
  EXPECT_EQ(settings->build_limits.first_id, 100000U);
  EXPECT_EQ(settings->build_limits.tmp_size, "2g");
  EXPECT_EQ(settings->build_limits.processes, 1000000UL);
  EXPECT_EQ(settings->build_limits.memory, "8G");
  // The last ids that fit: 4294901759 + 65535 is the last valid id.
  for (const char *value : {"1", "4294901759"})
    EXPECT_TRUE(settings_of(std::string("BUILD_IDS=") + value + "\n")) << value;
  // A percentage from 1 to 100, or a number whose unit letter may be left out. The value stays
  // text, so "2g" above comes back as written and not as a count of bytes.
  for (const char *value : {"100%", "1%", "512M", "750000k", "1"})
    EXPECT_TRUE(settings_of(std::string("BUILD_TMP_SIZE=") + value + "\n")) << value;
}

TEST_F(SettingsTest, HowTheBuildsRunTheirRangesAndTheLastLineCounting) {
  // The rows reach both ends of the ranges, 1 and 64 for BUILD_JOBS, 0 and 19 for NICE. In the
  // third, KEEP_GOING=no comes after "yes" and wins; the last has no KEEP_GOING line and so
  // expects the default, false.
  struct Case {
    const char *content;
    unsigned BUILD_JOBS;
    bool KEEP_GOING;
    int NICE;
  } cases[] = {
      {"BUILD_JOBS=1\nKEEP_GOING=no\nNICE=0\n", 1, false, 0},
      {"BUILD_JOBS=8\nKEEP_GOING=yes\nNICE=10\n", 8, true, 10},
      {"BUILD_JOBS=\"64\"\nKEEP_GOING=\"yes\"\nNICE=19\nKEEP_GOING=no\n", 64, false, 19},
      // Single quotes are taken off as double ones; a comment after a blank.
      {"BUILD_JOBS='4'\nKEEP_GOING='yes' # past failures\nNICE=5 \n", 4, true, 5},
      {"NICE=9\nBUILD_JOBS=2\nBUILD_JOBS=3\n", 3, false, 9},
  };
  for (const Case &c : cases) {
    std::optional<cli::Settings> settings = settings_of(c.content);
    // ASSERT and not EXPECT: the lines below dereference the optional, which must not be done when
    // it is empty.
    ASSERT_TRUE(settings) << c.content;
    EXPECT_EQ(settings->BUILD_JOBS, c.BUILD_JOBS) << c.content;
    EXPECT_EQ(settings->KEEP_GOING, c.KEEP_GOING) << c.content;
    EXPECT_EQ(settings->NICE, c.NICE) << c.content;
  }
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
      "JOBS=12\n"
      "REPOSITORY_DIR=/srv/packages/\n");
  ASSERT_TRUE(settings);
  EXPECT_EQ(read("said"), "");
  EXPECT_EQ(settings->MIRROR, "rsync://mirror.example.net/slackbuilds/");
  EXPECT_EQ(settings->LOG_DIR, "/srv/logs");
  EXPECT_EQ(settings->LOCAL_DIR, "/srv/my recipes");
  // Names are split at runs of blanks: the two spaces and the tab yield three names and no empty
  // one.
  EXPECT_EQ(settings->HOLD, (std::vector<std::string>{"ffmpeg", "jack", "mesa"}));
  EXPECT_TRUE(settings->is_held("jack"));
  // "jac" is only the beginning of the held "jack": a name is held when it is equal as a whole.
  EXPECT_FALSE(settings->is_held("jac"));
  // The later line replaces the earlier value, 8, and does not add to it.
  EXPECT_EQ(settings->JOBS, "12");
  EXPECT_EQ(settings->REPOSITORY_DIR, "/srv/packages/");
}

TEST_F(SettingsTest, ALineThatIsNoSettingIsSaidWithItsNumberAndNothingIsTaken) {
  // Many rows lie one step outside a range: BUILD_JOBS=65, NICE=20, BUILD_PROCESSES=1000001.
  // BUILD_IDS=4294901760 would make the last id 4294901760 + 65535 = 4294967295, which is
  // (uid_t)-1 and no valid id. Others check that nothing is quietly repaired: a leading zero, a
  // blank before the key or value, a missing closing quote or text after one refuses the line.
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
      "BUILD_IDS=0",
      "BUILD_IDS=4294901760",
      "BUILD_IDS=99999999999",
      "BUILD_IDS=-1",
      "BUILD_IDS=",
      "BUILD_TMP_SIZE=0",
      "BUILD_TMP_SIZE=101%",
      "BUILD_TMP_SIZE=0%",
      "BUILD_TMP_SIZE=%",
      "BUILD_TMP_SIZE=1t",
      "BUILD_TMP_SIZE=1m,nr_inodes=1",
      "BUILD_TMP_SIZE=",
      "BUILD_PROCESSES=0",
      "BUILD_PROCESSES=1000001",
      "BUILD_PROCESSES=many",
      "BUILD_MEMORY=50%",
      "BUILD_MEMORY=max",
      "BUILD_MEMORY=",
      "REPOSITORY_DIR=",
      "REPOSITORY_DIR=srv/packages",
      "REPOSITORY_DIR=/",
      "REPOSITORY_DIR=//",
      "REPOSITORY_DIR=/srv/../etc",
      "REPOSITORY_DIR=/srv/./packages",
      "JOBS=\"4",
      "BUILD_JOBS=0",
      "BUILD_JOBS=65",
      "BUILD_JOBS=08",
      "BUILD_JOBS=100",
      "BUILD_JOBS=",
      "BUILD_JOBS=-1",
      "BUILD_JOBS= 4",
      "KEEP_GOING=Yes",
      "KEEP_GOING=1",
      "KEEP_GOING=",
      "KEEP_GOING=true",
      "KEEP_GOING='yes",
      "NICE=20",
      "NICE=-5",
      "NICE=01",
      "NICE=",
      "NICE=high",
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
    // The bad line stands third, between good ones, so the expected number is 3. The good lines do
    // not save the file: one bad line leaves the whole result empty.
    std::optional<cli::Settings> settings = settings_of(std::string("# first\nJOBS=2\n") + line +
                                                        "\nHOLD=x\n");
    EXPECT_FALSE(settings) << line;
    EXPECT_EQ(read("said"), dir_ + "/pkgkiln.conf:3: not a setting: " + line + "\n") << line;
  }
}

TEST_F(SettingsTest, TheSourceSettingsTheirRangesAndAnArchiveTurnedOff) {
  std::optional<cli::Settings> settings = settings_of("SOURCE_DIR=\"/srv/source cache\"\n"
                                                      "SOURCE_ARCHIVE=ftp://archive.example.net/md5/\n"
                                                      "DOWNLOAD_JOBS=64\n");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->sources.SOURCE_DIR, "/srv/source cache");
  EXPECT_EQ(settings->sources.SOURCE_ARCHIVE, "ftp://archive.example.net/md5/");
  EXPECT_EQ(settings->sources.DOWNLOAD_JOBS, 64u);
  for (const char *archive : {"http://a.example/", "https://a.example/by-md5/"}) {
    // The same optional is assigned again for each content, so it must be checked anew before each
    // use.
    settings = settings_of(std::string("SOURCE_ARCHIVE=") + archive + "\n");
    ASSERT_TRUE(settings) << archive;
    EXPECT_EQ(settings->sources.SOURCE_ARCHIVE, archive);
  }
  // An empty SOURCE_ARCHIVE is a value of its own: it replaces the default address, whereas
  // leaving the line out keeps that address. SOURCE_DIR has no such meaning for empty and is
  // refused below.
  settings = settings_of("DOWNLOAD_JOBS=1\nSOURCE_ARCHIVE=\n");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->sources.SOURCE_ARCHIVE, "");
  EXPECT_EQ(settings->sources.DOWNLOAD_JOBS, 1u);
  settings = settings_of("SOURCE_ARCHIVE=\"\"\n");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->sources.SOURCE_ARCHIVE, "");

  // An archive needs http, https or ftp and a closing slash; rsync, which MIRROR requires, is
  // refused here.
  const char *lines[] = {
      "SOURCE_DIR=var/cache",
      "SOURCE_DIR=",
      "SOURCE_ARCHIVE=https://slackware.uk/sbosrcarch/by-md5",
      "SOURCE_ARCHIVE=rsync://slackware.uk/sbosrcarch/",
      "SOURCE_ARCHIVE=slackware.uk/sbosrcarch/",
      "SOURCE_ARCHIVE=-https://x/",
      "DOWNLOAD_JOBS=0",
      "DOWNLOAD_JOBS=65",
      "DOWNLOAD_JOBS=100",
      "DOWNLOAD_JOBS=04",
      "DOWNLOAD_JOBS=-1",
      "DOWNLOAD_JOBS=",
      "DOWNLOAD_JOBS=four",
  };
  for (const char *line : lines) {
    EXPECT_FALSE(settings_of(std::string(line) + "\n")) << line;
    EXPECT_EQ(read("said"), dir_ + "/pkgkiln.conf:1: not a setting: " + line + "\n") << line;
  }
  // A control byte in the archive's address.
  EXPECT_FALSE(settings_of("SOURCE_ARCHIVE=https://a.example/\tx/\n"));
}

TEST_F(SettingsTest, QuotesOfEitherKindCommentsAndLinesOfAnyLength) {
  // Ten names of 7 bytes and fifty of 8, blanks included, make 470 bytes, so the HOLD line is
  // longer than a small fixed buffer would hold.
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
  // The 60 made names and the two written out. Had the three words of the closing comment counted
  // as names, there would be 65.
  ASSERT_EQ(settings->HOLD.size(), 62U);
  EXPECT_TRUE(settings->is_held("held-59"));
  EXPECT_TRUE(settings->is_held("g++"));
  EXPECT_TRUE(settings->is_held("lib_x.y"));
}

TEST_F(SettingsTest, WhatCannotBeSeenInALineThatIsNoSettingIsShownEscaped) {
  // The three bytes are the UTF-8 byte order mark, which most editors do not show. The line would
  // look correct in the message if they were not escaped.
  EXPECT_FALSE(settings_of("\xEF\xBB\xBFJOBS=2\n"));
  EXPECT_EQ(read("said"), dir_ + "/pkgkiln.conf:1: not a setting: \\xEF\\xBB\\xBFJOBS=2\n");
  // Printed raw, the escape byte and "[2J" would clear a terminal, and the message with it.
  EXPECT_FALSE(settings_of("JOBS=2\nJOBS=\x1b[2J3\n"));
  EXPECT_EQ(read("said"), dir_ + "/pkgkiln.conf:2: not a setting: JOBS=\\x1B[2J3\n");

  // A settings file that is a directory: said, with its name.
  ::unlink((dir_ + "/pkgkiln.conf").c_str());
  // The file had to be unlinked first, as mkdir fails on a name that exists. settings_of cannot
  // serve here, since it would write a file to this path.
  ASSERT_EQ(::mkdir((dir_ + "/pkgkiln.conf").c_str(), 0755), 0);
  {
    // The block ends the capture before "said" is read; until then the message may still be
    // waiting in the console's buffer.
    Capture out(STDOUT_FILENO, dir_ + "/said");
    EXPECT_FALSE(cli::read_settings(dir_ + "/pkgkiln.conf"));
  }
  EXPECT_EQ(read("said"), "Cannot read " + dir_ + "/pkgkiln.conf: Is a directory.\n");
}

TEST_F(SettingsTest, AFileOthersThanRootMayChangeIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "files owned by others need root";
  std::string refusal = "Refusing " + dir_ + "/pkgkiln.conf: it may be changed by others than root.\n";
  // Writable by the group, by others, and by both; any one of these is enough for a refusal.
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
  // Root takes the file back before settings_of writes it again: rewriting an existing file would
  // leave 65534 as its owner.
  ASSERT_EQ(::chown((dir_ + "/pkgkiln.conf").c_str(), 0, 0), 0);
  EXPECT_TRUE(settings_of("JOBS=2\n", 0600));
}

TEST_F(SettingsTest, ThePackageRepositoryInstalledFromTakesAnAddressAndAKeyTogether) {
  std::optional<cli::Settings> settings = settings_of(
      "PACKAGES_URL=http://build.example.net/packages/\n"
      "PACKAGES_KEY=0123456789abcdef0123456789ABCDEF01234567\n");
  ASSERT_TRUE(settings);
  EXPECT_EQ(read("said"), "");
  EXPECT_EQ(settings->PACKAGES_URL, "http://build.example.net/packages/");
  // The key was given partly in small letters and is kept in capitals, so later comparisons need
  // not heed case.
  EXPECT_EQ(settings->PACKAGES_KEY, "0123456789ABCDEF0123456789ABCDEF01234567");
  // Dereferenced without a check, which relies on a missing file giving the defaults.
  EXPECT_EQ(cli::read_settings(dir_ + "/none")->PACKAGES_URL, "");

  const std::string key = "PACKAGES_KEY=0123456789ABCDEF0123456789ABCDEF01234567\n";
  for (const char *url : {"https://build.example.net/", "ftp://build.example.net/pub/15.0/",
                          "http://user@build.example.net:8080/a/b/"})
    EXPECT_TRUE(settings_of(std::string("PACKAGES_URL=") + url + "\n" + key)) << url;

  // One without the other, in any order, also with every other line good.
  for (const char *content : {"PACKAGES_URL=http://build.example.net/packages/\n",
                              "PACKAGES_KEY=0123456789ABCDEF0123456789ABCDEF01234567\nJOBS=2\n"}) {
    EXPECT_FALSE(settings_of(content)) << content;
    // This message has no line number: that the partner is missing is known only after the last
    // line.
    EXPECT_EQ(read("said"), "PACKAGES_URL and PACKAGES_KEY go together.\n") << content;
  }

  // The keys of 39 and 41 digits lie on either side of the 40 required; the ones with G and 0x
  // have the right length and fail by a character alone. Unlike SOURCE_ARCHIVE, an empty
  // PACKAGES_URL is refused.
  const char *lines[] = {
      "PACKAGES_URL=",
      "PACKAGES_URL=build.example.net/packages/",
      "PACKAGES_URL=http://build.example.net/packages",
      "PACKAGES_URL=rsync://build.example.net/packages/",
      "PACKAGES_URL=file:///srv/packages/",
      "PACKAGES_URL=http:///packages/",
      "PACKAGES_URL=http://",
      "PACKAGES_URL=http://build.example.net/packages/?list=/",
      "PACKAGES_URL=http://build.example.net/packages/#/",
      "PACKAGES_URL=http://build.example.net/my packages/",
      "PACKAGES_URL=http://build.example.net/\tpackages/",
      "PACKAGES_URL=-http://build.example.net/",
      "PACKAGES_KEY=",
      "PACKAGES_KEY=0123456789ABCDEF0123456789ABCDEF0123456",
      "PACKAGES_KEY=0123456789ABCDEF0123456789ABCDEF012345678",
      "PACKAGES_KEY=0123456789ABCDEF0123456789ABCDEF0123456G",
      "PACKAGES_KEY=0x0123456789ABCDEF0123456789ABCDEF012345",
      "PACKAGES_KEY=0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567",
  };
  for (const char *line : lines) {
    EXPECT_FALSE(settings_of(std::string(line) + "\n")) << line;
    // Each row also lacks its partner, yet the bad line is what gets reported. The text is escaped
    // because one row holds a tab.
    EXPECT_EQ(read("said"),
              dir_ + "/pkgkiln.conf:1: not a setting: " + runtime::text_escaped(line) + "\n")
        << line;
  }
}

// The host runs up to the first slash after the scheme; a port stays with it, a user name before
// the @ is dropped.
TEST(Mirror, TheHostOfAnRsyncBase) {
  EXPECT_EQ(cli::mirror_host("rsync://slackbuilds.org/slackbuilds/"), "slackbuilds.org");
  EXPECT_EQ(cli::mirror_host("rsync://mirror.example.net:8873/sb/15/"), "mirror.example.net:8873");
  EXPECT_EQ(cli::mirror_host("rsync://me@mirror.example.net/sb/"), "mirror.example.net");
}
