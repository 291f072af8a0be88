/*
 * Checks the build options kept for each package: which assignments may be saved, how they are
 * written, read back and cleared, and whether the kernel would take them in a build's environment.
 * Each package has one file below OPTIONS_DIR with an assignment per line. The functions report
 * trouble as text, and an empty string means there is none; saved_options carries that text in
 * refusal beside the assignments. The tests with files need a directory only root may change, as
 * options from any other place are refused.
 */
#include "packages/build/options.hpp"
#include "runtime/shell.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Assignments = std::vector<std::string>;

TEST(Options, WhatMayBeSaved) {
  struct Case {
    const char *assignment;
    const char *fault;
  } cases[] = {
      {"FFMPEG=yes", ""},
      {"_x1=", ""},
      {"CFLAGS=-O2 -pipe 'a' \"b\" $(rm -rf /) `x` ;&|", ""},
      {"MAKEFLAGS=-j2", ""},
      {"BUILD=2", ""},
      {"1X=y", "1X is not a variable name."},
      {"A-B=y", "A-B is not a variable name."},
      {"=y", " is not a variable name."},
      {"A B=y", "A B is not a variable name."},
      {"clear", "clear is not a variable name."},
      {"JACK", "JACK is not a variable name."},
      {"TMP=/x", "TMP is set by pkgkiln for every build."},
      {"OUTPUT=/x", "OUTPUT is set by pkgkiln for every build."},
      {"TAG=_me", "TAG is set by pkgkiln for every build."},
      {"PATH=/x", "PATH is set by pkgkiln for every build."},
      {"HOME=/x", "HOME is set by pkgkiln for every build."},
      {"BASH_ENV=/x", "BASH_ENV is set by pkgkiln for every build."},
      {"JACK=on\noff", "The value of JACK holds a line end."},
      {"JACK=on\r", "The value of JACK holds a line end."},
  };
  // The value may hold quotes, blanks and shell characters, but no line end, since the file has
  // one option per line. A word without "=", such as clear, is reported as a bad name, and the
  // names pkgkiln sets itself are refused whatever their value.
  for (const Case &c : cases)
    EXPECT_EQ(packages::option_fault(c.assignment), c.fault) << c.assignment;
}

// OPTIONS_DIR below a directory that stands for /etc/pkgkiln, in a place
// only root may change.
class OptionsTest : public RootOnlyDirTest {
protected:
  void SetUp() override {
    RootOnlyDirTest::SetUp();
    // A skip in the base class's SetUp only returns from that function, so it has to be asked for
    // here before going on.
    if (IsSkipped())
      return;
    // Neither pkgkiln nor options exists yet: the first save_options has to make both.
    OPTIONS_DIR_ = dir_ + "/pkgkiln/options";
  }
  // The permission bits of a path, or 0 when it cannot be read, which matches none of the modes
  // expected below.
  mode_t mode_of(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string OPTIONS_DIR_;
};

}  // namespace

TEST_F(OptionsTest, SavedReadAndClearedTheLastOfAVariableCounting) {
  // Nothing has been saved, and even the directory is missing: that reads as no options.
  EXPECT_EQ(packages::saved_options(OPTIONS_DIR_, "ffmpeg").assignments, Assignments{});
  // Under this mask plain calls would leave 0700 and 0600; the directories and the file must come
  // out as 0755 and 0644 regardless.
  mode_t old_mask = ::umask(077);
  // Quotes, a command substitution and a backslash at the end go to the file and come back
  // unchanged: nothing is quoted on writing or expanded on reading.
  std::string value = "VALUE=a b 'c' \"d\" $(x) `y` \\";
  EXPECT_EQ(packages::save_options(OPTIONS_DIR_, "ffmpeg", {"A=1", "B=2", "A=3", value}), "");
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir_ + "/pkgkiln"), 0755U);
  EXPECT_EQ(mode_of(OPTIONS_DIR_), 0755U);
  EXPECT_EQ(mode_of(OPTIONS_DIR_ + "/ffmpeg"), 0644U);
  // A later assignment takes out the earlier one of the same variable and stands at its own place:
  // A=1, B=2, A=3 leaves B=2 before A=3.
  EXPECT_EQ(read("pkgkiln/options/ffmpeg"), "B=2\nA=3\n" + value + "\n");
  packages::SavedOptions saved = packages::saved_options(OPTIONS_DIR_, "ffmpeg");
  EXPECT_EQ(saved.refusal, "");
  EXPECT_EQ(saved.assignments, (Assignments{"B=2", "A=3", value}));
  EXPECT_EQ(packages::options_text(saved.assignments), "B=2 A=3 " + value);

  // Saving replaces what was saved; no temporary file is left.
  EXPECT_EQ(packages::save_options(OPTIONS_DIR_, "ffmpeg", {"C=4"}), "");
  EXPECT_EQ(packages::saved_options(OPTIONS_DIR_, "ffmpeg").assignments, Assignments{"C=4"});
  EXPECT_EQ(packages::save_options(OPTIONS_DIR_, "jack", {"D=5"}), "");
  EXPECT_EQ(packages::clear_options(OPTIONS_DIR_, "ffmpeg"), "");
  // Clearing what is already gone is no fault.
  EXPECT_EQ(packages::clear_options(OPTIONS_DIR_, "ffmpeg"), "");
  EXPECT_EQ(packages::saved_options(OPTIONS_DIR_, "ffmpeg").assignments, Assignments{});
  EXPECT_EQ(packages::saved_options(OPTIONS_DIR_, "jack").assignments, Assignments{"D=5"});
  EXPECT_EQ(::access((OPTIONS_DIR_ + "/ffmpeg").c_str(), F_OK), -1);
  EXPECT_EQ(::rmdir(OPTIONS_DIR_.c_str()), -1);  // jack's file is all it holds
}

// A file edited by hand: read as it shows, or refused with the line that
// is no option, never taken in part.
TEST_F(OptionsTest, AFileEditedByHandIsReadAsItShowsOrRefusedAtItsFirstLineThatIsNoOption) {
  EXPECT_EQ(packages::save_options(OPTIONS_DIR_, "ffmpeg", {"A=1"}), "");
  // Carriage returns before the line ends are dropped, lines of nothing but blanks are skipped,
  // and the last line counts without a line end.
  write("pkgkiln/options/ffmpeg", "A=1\r\nB=x y\r\n\r\n  \t\r\nC=3");
  packages::SavedOptions saved = packages::saved_options(OPTIONS_DIR_, "ffmpeg");
  EXPECT_EQ(saved.refusal, "");
  EXPECT_EQ(saved.assignments, (Assignments{"A=1", "B=x y", "C=3"}));

  std::string file = OPTIONS_DIR_ + "/ffmpeg";
  struct Case {
    const char *content;
    const char *said;  // after "FILE:"
  } cases[] = {
      {"A=1\nexport CFLAGS=-O2\n", "2: not an option: export CFLAGS=-O2"},
      {"A=1\nPATH=/evil\n", "2: not an option: PATH=/evil"},
      {"# the GPU\nA=1\n", "1: not an option: # the GPU"},
      {"A=1\n\nnot one\nB=2\n", "3: not an option: not one"},
      {" A=1\n", "1: not an option:  A=1"},
      {"A=1\n\xEF\xBB\xBF\x1b[2JB=2\n", "2: not an option: \\xEF\\xBB\\xBF\\x1B[2JB=2"},
  };
  for (const Case &c : cases) {
    write("pkgkiln/options/ffmpeg", c.content);
    saved = packages::saved_options(OPTIONS_DIR_, "ffmpeg");
    EXPECT_EQ(saved.refusal, file + ":" + c.said) << c.content;
    // A good line ahead of the bad one, like A=1, is not handed out either.
    EXPECT_EQ(saved.assignments, Assignments{}) << c.content;
  }
}

TEST(Options, WhatTheKernelTakesInABuildsEnvironment) {
  EXPECT_EQ(packages::environment_fault("ffmpeg", {"A=1", "CFLAGS=-O2"}), "");
  std::string limit = std::to_string(runtime::exec_string_limit() - 1);
  // Two bytes for "A=" and the rest x make one byte less than the limit, which leaves room for the
  // closing zero byte. With a limit of 131072 that is 131071 bytes; one more x is too many.
  std::string longest = "A=" + std::string(runtime::exec_string_limit() - 3, 'x');
  EXPECT_EQ(packages::environment_fault("ffmpeg", {longest}), "");
  EXPECT_EQ(packages::environment_fault("ffmpeg", {"B=1", longest + "x"}),
            "Refusing ffmpeg: the option A is longer than the kernel takes in a build's "
            "environment (" + limit + " bytes).");
  // Each short enough, all of them together not.
  std::vector<std::string> many;
  std::string value(runtime::exec_string_limit() / 2, 'x');
  // Adds values of half the limit until they exceed ARG_MAX together. With 2097152 and values of
  // 65536 bytes that takes 33 options, each under a name of its own so that none replaces another.
  for (long size = 0; size <= ::sysconf(_SC_ARG_MAX); size += static_cast<long>(value.size()))
    many.push_back("V" + std::to_string(many.size()) + "=" + value);
  EXPECT_EQ(packages::environment_fault("ffmpeg", many),
            "Refusing ffmpeg: its options are longer than the kernel takes in a build's "
            "environment.");
}

TEST_F(OptionsTest, OptionsOthersThanRootMayChangeAreRefused) {
  EXPECT_EQ(packages::save_options(OPTIONS_DIR_, "ffmpeg", {"A=1"}), "");
  std::string file = OPTIONS_DIR_ + "/ffmpeg";
  std::string file_refusal = "Refusing " + file + ": it may be changed by others than root.";
  std::string dir_refusal = "Refusing " + OPTIONS_DIR_ + ": it may be changed by others than root.";

  // First the mode lets others write, then the owner is not root. The second is refused even at
  // 0644, since an owner can always change the mode.
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  packages::SavedOptions saved = packages::saved_options(OPTIONS_DIR_, "ffmpeg");
  EXPECT_EQ(saved.refusal, file_refusal);
  EXPECT_EQ(saved.assignments, Assignments{});
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(::chown(file.c_str(), 65534, 0), 0);
  EXPECT_EQ(packages::saved_options(OPTIONS_DIR_, "ffmpeg").refusal, file_refusal);
  ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);

  ASSERT_EQ(::chmod(OPTIONS_DIR_.c_str(), 0775), 0);
  EXPECT_EQ(packages::saved_options(OPTIONS_DIR_, "ffmpeg").refusal, dir_refusal);
  // Saving and clearing check the directory too, and must leave the file as it was: A=1 is read
  // back below.
  EXPECT_EQ(packages::save_options(OPTIONS_DIR_, "ffmpeg", {"B=2"}), dir_refusal);
  EXPECT_EQ(packages::clear_options(OPTIONS_DIR_, "ffmpeg"), dir_refusal);
  ASSERT_EQ(::chmod(OPTIONS_DIR_.c_str(), 0755), 0);
  EXPECT_EQ(read("pkgkiln/options/ffmpeg"), "A=1\n");

  // A directory above it that others may change could take it away.
  ASSERT_EQ(::chmod((dir_ + "/pkgkiln").c_str(), 0777), 0);
  // The refusal names OPTIONS_DIR, although the loose mode is on the directory above it.
  EXPECT_EQ(packages::saved_options(OPTIONS_DIR_, "ffmpeg").refusal, dir_refusal);
  EXPECT_EQ(packages::save_options(OPTIONS_DIR_, "ffmpeg", {"B=2"}), dir_refusal);
  ASSERT_EQ(::chmod((dir_ + "/pkgkiln").c_str(), 0755), 0);
  EXPECT_EQ(read("pkgkiln/options/ffmpeg"), "A=1\n");

  // A fifo in the file's place could be fed by anyone who can open it.
  ASSERT_EQ(::unlink(file.c_str()), 0);
  // Owned by root with mode 0600, the fifo has nothing wrong in owner or mode: it must be refused
  // for not being a regular file.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(packages::saved_options(OPTIONS_DIR_, "ffmpeg").refusal, file_refusal);
}
