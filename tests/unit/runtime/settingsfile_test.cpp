#include "runtime/settingsfile.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <string>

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
      {"LOG_DIR='x'", "LOG_DIR", "'x'"},
      {"JOBS=4 ", "JOBS", "4 "},
      {"_k2=v", "_k2", "v"},
      {"JOBS=\"4", "", ""},  // an opening quote without its closing one
      {"JOBS=\"", "", ""},
      {" JOBS=4", "", ""},
      {"JOBS = 4", "", ""},
      {"JOBS", "", ""},
      {"=4", "", ""},
      {"2JOBS=4", "", ""},
      {"JO-BS=4", "", ""},
      {"export JOBS=4", "", ""},
  };
  for (const Case &c : cases) {
    runtime::SettingLine line = runtime::setting_line(7, c.text);
    EXPECT_EQ(line.number, 7U);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.key, c.key) << c.text;
    EXPECT_EQ(line.value, c.value) << c.text;
  }
}

using SettingsFileTest = TempDirTest;

TEST_F(SettingsFileTest, CommentsAndBlankLinesAreLeftOutAndLinesKeepTheirNumbers) {
  std::string long_value(300, 'v');
  std::string path = write("conf",
                           "# settings\n"
                           "\n"
                           "   \t\n"
                           "  # indented comment\n"
                           "JOBS=4\r\n"
                           "not a setting\r"
                           "HOLD=" + long_value + "\n"
                           "MIRROR=rsync://m/sb/");
  std::vector<runtime::SettingLine> lines = runtime::read_setting_lines(path);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0].number, 5U);
  EXPECT_EQ(lines[0].key, "JOBS");
  EXPECT_EQ(lines[0].value, "4");
  EXPECT_EQ(lines[1].number, 6U);
  EXPECT_EQ(lines[1].text, "not a setting");
  EXPECT_EQ(lines[1].key, "");
  // Cut at 255 bytes, as the line reader cuts a line.
  EXPECT_EQ(lines[2].number, 7U);
  EXPECT_EQ(lines[2].text.size(), 255U);
  EXPECT_EQ(lines[2].value, long_value.substr(0, 250));
  EXPECT_EQ(lines[3].number, 8U);
  EXPECT_EQ(lines[3].value, "rsync://m/sb/");

  EXPECT_TRUE(runtime::read_setting_lines(write("empty", "")).empty());
}

}  // namespace
