/*
 * Tests the reading of files by lines, as a whole, and as plain files only. The line tests write a
 * file, read it with the loop of lines_of() and compare the lines. The readers differ in how they
 * fail: LineReader and read_whole_file end the program with a report, which the death tests check,
 * while read_plain_file returns nullopt and lets the caller go on.
 */
#include "runtime/linereader.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class LineReaderTest : public TempDirTest {
protected:
  // This hides the base class's write() with two arguments, so a file of another name needs the
  // qualified call.
  std::string write(const std::string &content) { return TempDirTest::write("file", content); }

  // The lines a reading loop of the program handles.
  std::vector<std::string> lines_of(const std::string &content) {
    // A line is read before at_end() is asked, so an empty file gives one empty line, just as a
    // file holding only a line end does.
    runtime::LineReader file(write(content));
    std::vector<std::string> lines;
    do
      lines.push_back(file.read_line());
    while (!file.at_end());
    file.close();
    return lines;
  }
};

using Lines = std::vector<std::string>;

// LF, CR and CR LF each end one line, so "\n\r\n" holds two ends, not three. An end at the very
// end of the file starts no further line. The byte 0x1a is content like any other; its literal is
// split so that "b" is not read as a hex digit.
TEST_F(LineReaderTest, LineEnds) {
  struct Case {
    std::string content;
    Lines lines;
  } cases[] = {
      {"", {""}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\rtwo", {"one", "", "two"}},
      {"one\n\r\ntwo", {"one", "", "two"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a\x1a" "b\n", {"a\x1a" "b"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(lines_of(c.content), c.lines) << "content: " << c.content;
}

TEST_F(LineReaderTest, OverlongLinesAreCutAndTheRestPassedOver) {
  std::string exact(255, 'e');
  EXPECT_EQ(lines_of(exact + "\nnext\n"), (Lines{exact, "next"}));
  // Of the 300 bytes 45 are dropped, and the CR LF behind them still ends the line instead of
  // giving an empty one.
  EXPECT_EQ(lines_of(std::string(300, 'l') + "\r\nnext"), (Lines{std::string(255, 'l'), "next"}));
  // Longer than the reader's block: the cut still holds across refills.
  EXPECT_EQ(lines_of(std::string(100000, 'b') + "\nend"), (Lines{std::string(255, 'b'), "end"}));
}

TEST_F(LineReaderTest, CarriageReturnAtABlockBoundary) {
  // With blocks of 4096 bytes the CR is the last byte of the first block and the LF the first of
  // the second. Taken apart, they would give an empty line before "second".
  std::string first(4095, 'x');
  EXPECT_EQ(lines_of(first + "\r\nsecond"), (Lines{std::string(255, 'x'), "second"}));
}

TEST_F(LineReaderTest, ReadingPastTheEndGivesEmptyLines) {
  runtime::LineReader file(write("only\n"));
  EXPECT_EQ(file.read_line(), "only");
  EXPECT_TRUE(file.at_end());
  EXPECT_EQ(file.read_line(), "");
  file.close();
}

TEST_F(LineReaderTest, WholeFileKeepsEveryByte) {
  // The length 5 is given because the NUL at index 1 would otherwise end the string.
  std::string content(std::string("a\0b\r\n", 5) + std::string(200000, 'z'));
  EXPECT_EQ(runtime::read_whole_file(write(content)), content);
}

// Failures end the program through the report, with status 217.
using LineReaderDeathTest = LineReaderTest;

TEST_F(LineReaderTest, APlainFileIsReadWholeAndNothingElseIsRead) {
  // The 14 bytes take in the literal's closing NUL, so the content has one NUL inside and one at
  // its end.
  std::string content("line\r\n\0binary", 14);
  std::string path = write(content);
  EXPECT_EQ(runtime::read_plain_file(path), content);
  EXPECT_EQ(runtime::read_plain_file(TempDirTest::write("empty", "")), "");
  ASSERT_EQ(::symlink(path.c_str(), (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);  // would block a reader
  // The link is refused although it leads to a plain file, and "." stands for the directory
  // itself. nullopt keeps these apart from an empty file, which gives "".
  for (const char *name : {"missing", "link", "fifo", "."})
    EXPECT_EQ(runtime::read_plain_file(dir_ + "/" + name), std::nullopt) << name;
  EXPECT_EQ(runtime::read_plain_file(dir_ + "/" + std::string(300, 'n')), std::nullopt);
}

TEST_F(LineReaderDeathTest, MissingFileIsFileNotFound) {
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the tests. The
  // address in the report varies and is matched as hex digits.
  EXPECT_EXIT(runtime::LineReader(dir_ + "/missing"), ::testing::ExitedWithCode(217),
              "An unhandled exception occurred at \\$[0-9A-F]+:\nEInOutError: File not found\n");
}

TEST_F(LineReaderDeathTest, DirectoryOpensAndTheFirstReadIsAccessDenied) {
  // Linux opens a directory for reading and refuses only the read, so the failure comes from
  // read_line().
  EXPECT_EXIT(
      {
        runtime::LineReader dir(dir_);
        dir.read_line();
      },
      ::testing::ExitedWithCode(217), "EInOutError: Access denied\n");
}

TEST_F(LineReaderDeathTest, OverlongPathIsInvalidFilename) {
  EXPECT_EXIT(runtime::read_whole_file(dir_ + "/" + std::string(300, 'n')),
              ::testing::ExitedWithCode(217), "EInOutError: Invalid filename\n");
}

}  // namespace
