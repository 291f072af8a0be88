#include "runtime/text.hpp"

#include <gtest/gtest.h>

using runtime::text_contains;
using runtime::text_cut;

TEST(Text, CutKeepsFirst255Bytes) {
  EXPECT_EQ(text_cut(std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(text_cut(std::string(255, 'y')), std::string(255, 'y'));
  EXPECT_EQ(text_cut(""), "");
  // Bytes pass unchanged, a NUL and high bytes included.
  std::string bytes("a\0\xff\x80z", 5);
  EXPECT_EQ(text_cut(bytes), bytes);
}

TEST(Text, ContainsIsBytewiseAndCaseSensitive) {
  EXPECT_TRUE(text_contains("Slackware 14.2+", "14.2"));
  EXPECT_TRUE(text_contains("abc", ""));
  EXPECT_FALSE(text_contains("Slackware", "slackware"));
  EXPECT_FALSE(text_contains("14.", "14.2"));
}

TEST(Text, ADisplayCutNeverSplitsAUtf8Character) {
  std::string a253(253, 'a');
  struct Case {
    std::string value;
    std::size_t kept;
  } cases[] = {
      {a253 + "xx", 255},
      {a253 + "x\xC3\xA9", 254},           // é would lose its second byte
      {a253 + "\xE2\x82\xAC", 253},        // € its second and third
      {a253 + "x\xF0\x9F\x98\x80", 254},   // an emoji its second to fourth
      {a253 + "xy\xC3\xA9", 255},          // é begins past the cut
      {a253 + "\xC3\xA9", 255},            // é ends at the cut
      {a253 + "x\xA9\xA9", 255},           // continuation bytes of no character
      {a253 + "\xE9\xE8", 255},            // Latin-1 bytes: no UTF-8 at all
      {std::string(200, 'b'), 200},
  };
  for (const Case &c : cases) {
    std::string cut = runtime::display_cut(c.value);
    EXPECT_EQ(cut, c.value.substr(0, c.kept)) << c.value.size();
  }
}

TEST(Text, ShownTextHasItsControlCharactersButTabAsQuestionMarks) {
  struct Case {
    std::string value;
    std::string shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\tb", "a\tb"},
      {"\x1b[2Jclear", "?[2Jclear"},
      {"\x1b]0;title\x07", "?]0;title?"},
      {std::string("nul\0here", 8), "nul?here"},
      {"del \x7f", "del ?"},
      {"cr\rlf\n", "cr?lf?"},
      {"c1 \xC2\x9B" "2J", "c1 ?2J"},       // CSI as UTF-8 writes it
      {"\xC2\x80\xC2\x9F", "??"},           // the first and the last of C1
      {"\xC2\xA0 \xC2\xA9", "\xC2\xA0 \xC2\xA9"},  // no-break space, copyright
      {"\xC3\xA9 \xE2\x82\xAC \xC5\x9B", "\xC3\xA9 \xE2\x82\xAC \xC5\x9B"},
      {"\xC2", "\xC2"},                     // a lead byte at the end
  };
  for (const Case &c : cases)
    EXPECT_EQ(runtime::text_shown(c.value), c.shown) << c.value;
}

TEST(Text, EscapedTextShowsEveryByteButPrintableAsciiInHex) {
  EXPECT_EQ(runtime::text_escaped("JOBS=2 $(x) \\ 'q'"), "JOBS=2 $(x) \\ 'q'");
  EXPECT_EQ(runtime::text_escaped("\xEF\xBB\xBFJOBS=2"), "\\xEF\\xBB\\xBFJOBS=2");
  EXPECT_EQ(runtime::text_escaped("a\tb\x1b[2J\x7f"), "a\\x09b\\x1B[2J\\x7F");
  EXPECT_EQ(runtime::text_escaped(std::string("\0", 1)), "\\x00");
}

TEST(Text, FileLinesEndAsTheLineReaderEndsThemAndAreNeverCut) {
  std::string long_line(1000, 'x');
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(runtime::file_lines(""), Lines{});
  EXPECT_EQ(runtime::file_lines("a"), Lines{"a"});
  EXPECT_EQ(runtime::file_lines("a\n"), Lines{"a"});
  EXPECT_EQ(runtime::file_lines("a\r\nb\rc\n\nd"), (Lines{"a", "b", "c", "", "d"}));
  EXPECT_EQ(runtime::file_lines("\r\n\r\n"), (Lines{"", ""}));
  EXPECT_EQ(runtime::file_lines("\n\r"), (Lines{"", ""}));
  std::string content = long_line + "\r\n" + long_line;
  EXPECT_EQ(runtime::file_lines(content), (Lines{long_line, long_line}));
}
