/*
 * Checks how settings text becomes lines with a number, a key and a value, first on single strings
 * and then through real files. The first test needs no file, so it runs for every user. The
 * fixture tests write files into a fresh temporary directory and skip unless run as root, because
 * a reader that accepts only root's files would refuse what another user wrote. They compare both
 * the lines and the standing that the reader gives the file.
 */
#include "runtime/settingsfile.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SettingsFile, LinesAndTheirKeysAndValues) {
  struct Case {
    const char *text;
    const char *key;  // "" for a line that is no KEY=VALUE
    const char *value;
  } cases[] = {
      {"JOBS=4", "JOBS", "4"},
      {"MIRROR=\"rsync://m.example/sb/\"", "MIRROR", "rsync://m.example/sb/"},
      {"HOLD=\"a b\"", "HOLD", "a b"},
      {"HOLD=", "HOLD", ""},
      {"HOLD=\"\"", "HOLD", ""},
      // Literal: nothing is expanded, inner quotes and blanks stay.
      {"LOG_DIR=$HOME/`x`/$(y)", "LOG_DIR", "$HOME/`x`/$(y)"},
      {"LOG_DIR=a\"b\"", "LOG_DIR", "a\"b\""},
      // Single quotes are taken off as double ones; inside either, nothing
      // is special.
      {"LOG_DIR='x'", "LOG_DIR", "x"},
      {"HOLD='a \"b\" #c'", "HOLD", "a \"b\" #c"},
      {"HOLD=\"it's\"", "HOLD", "it's"},
      // As a shell reads a word: trailing blanks dropped, a comment after a
      // blank.
      {"JOBS=4 ", "JOBS", "4"},
      {"JOBS=4\t \t", "JOBS", "4"},
      {"LOG_DIR=/var/log/kiln # build logs", "LOG_DIR", "/var/log/kiln"},
      {"LOG_DIR=/var/log/kiln\t#logs", "LOG_DIR", "/var/log/kiln"},
      {"LOG_DIR=/var/log/kiln#1", "LOG_DIR", "/var/log/kiln#1"},
      {"LOG_DIR=#1", "LOG_DIR", "#1"},
      {"HOLD= # none", "HOLD", ""},
      {"HOLD=\"a b\"  # held", "HOLD", "a b"},
      {"HOLD='a b'\t", "HOLD", "a b"},
      {"_k2=v", "_k2", "v"},
      {"JOBS=\"4", "", ""},  // an opening quote without its closing one
      {"JOBS=\"", "", ""},
      {"JOBS='4", "", ""},
      {"HOLD=\"a\"b", "", ""},  // something but a comment after the quote
      {"HOLD=\"a\"#b", "", ""},
      {"HOLD=\"a\" b", "", ""},
      {" JOBS=4", "", ""},
      {"JOBS = 4", "", ""},
      {"JOBS", "", ""},
      {"=4", "", ""},
      {"2JOBS=4", "", ""},
      {"JO-BS=4", "", ""},
      {"export JOBS=4", "", ""},
  };
  // A refused line has both key and value empty, so the key alone tells it from a valid empty
  // value: "HOLD=" gives the key HOLD, "JOBS" gives none.
  for (const Case &c : cases) {
    runtime::SettingLine line = runtime::setting_line(7, c.text);
    EXPECT_EQ(line.number, 7U);
    // The text stays whole even when the line is refused or its comment is dropped from the value.
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.key, c.key) << c.text;
    EXPECT_EQ(line.value, c.value) << c.text;
  }
}

using SettingsFileTest = TempDirTest;

TEST_F(SettingsFileTest, LinesReadWholeCommentsAndBlankLinesLeftOutNumbersKept) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a settings file is read only when it is root's";
  std::string long_value(3000, 'v');
  std::string path = write("conf",
                           "# settings\n"
                           "\n"
                           "   \t\n"
                           "  # indented comment\n"
                           "JOBS=4\r\n"
                           "not a setting\r"
                           "HOLD=" + long_value + "\n"
                           "MIRROR=rsync://m/sb/");
  runtime::SettingsFile file = runtime::read_settings_file(path);
  ASSERT_EQ(file.standing, runtime::SettingsFile::Standing::read);
  const std::vector<runtime::SettingLine> &lines = file.lines;
  // Eight lines go in and four come out: the two comments and the two blank lines are left out but
  // still counted. The line that is no setting stays, with an empty key, so a caller can report it
  // by its number.
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0].number, 5U);
  EXPECT_EQ(lines[0].key, "JOBS");
  EXPECT_EQ(lines[0].value, "4");
  EXPECT_EQ(lines[1].number, 6U);
  EXPECT_EQ(lines[1].text, "not a setting");
  EXPECT_EQ(lines[1].key, "");
  // Whole: no line of a settings file is cut.
  EXPECT_EQ(lines[2].number, 7U);
  EXPECT_EQ(lines[2].value, long_value);
  EXPECT_EQ(lines[3].number, 8U);
  EXPECT_EQ(lines[3].value, "rsync://m/sb/");

  EXPECT_TRUE(runtime::setting_lines("").empty());
  EXPECT_TRUE(runtime::read_settings_file(write("empty", "")).lines.empty());
}

TEST_F(SettingsFileTest, MissingReadChangeableOrUnreadableByWhatWasOpened) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a settings file is read only when it is root's";
  using Standing = runtime::SettingsFile::Standing;
  EXPECT_EQ(runtime::read_settings_file(dir_ + "/missing").standing, Standing::missing);
  // The link itself exists but its target doesn't, so this is missing by what opening it finds,
  // not by whether the name is there.
  ASSERT_EQ(::symlink("missing", (dir_ + "/dangling").c_str()), 0);
  EXPECT_EQ(runtime::read_settings_file(dir_ + "/dangling").standing, Standing::missing);

  ASSERT_EQ(::mkdir((dir_ + "/directory").c_str(), 0755), 0);
  runtime::SettingsFile directory = runtime::read_settings_file(dir_ + "/directory");
  EXPECT_EQ(directory.standing, Standing::unreadable);
  EXPECT_EQ(directory.reason, "Is a directory");

  // A fifo is not waited for.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  runtime::SettingsFile fifo = runtime::read_settings_file(dir_ + "/fifo");
  EXPECT_EQ(fifo.standing, Standing::unreadable);
  EXPECT_EQ(fifo.reason, "not a regular file");

  std::string path = write("conf", "JOBS=2\n");
  // The mode is set by chmod because the umask usually takes the group's write bit from a newly
  // created file, and chmod isn't subject to it.
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  runtime::SettingsFile changeable = runtime::read_settings_file(path);
  EXPECT_EQ(changeable.standing, Standing::changeable);
  // The file holds a valid setting, so an empty list here shows that nothing is handed on from a
  // file others may change.
  EXPECT_TRUE(changeable.lines.empty());
}

}  // namespace
