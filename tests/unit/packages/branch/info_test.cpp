/*
 * Checks how shell-style assignments are read from a text and how the download URLs and MD5 sums
 * for one machine are picked from them. read_assignments gives the values by name; read_sources
 * takes the same kind of text with a machine's name and splits the chosen values at blanks into
 * lists.
 */
#include "packages/branch/info.hpp"

#include <gtest/gtest.h>

using packages::read_assignments;
using packages::read_sources;
using Words = std::vector<std::string>;

TEST(Info, AssignmentsInTheirShellForms) {
  // A backslash before a line end goes away together with it, while the blanks on both sides stay:
  // one before and ten after make the eleven in DOWNLOAD.
  auto a = read_assignments(
      "PRGNAM=\"foo\"\n"
      "VERSION=1.2\n"
      "HOMEPAGE='http://x/y z'\n"
      "DOWNLOAD=\"http://a/one.tar.gz \\\n"
      "          http://b/two.tar.xz\"\n"
      "MD5SUM=\"0123 \\\r\n"
      "   4567\"\r\n"
      "ESCAPED=\"a\\\"b\\\\c\\$d\\x\"\n"
      "  INDENTED=\"no\"\n"
      "download=\"lower\"\n"
      "# DOWNLOAD=\"comment\"\n"
      "VERSION=2.0\n");
  EXPECT_EQ(a["PRGNAM"], "foo");
  EXPECT_EQ(a["VERSION"], "2.0");  // the last assignment counts
  EXPECT_EQ(a["HOMEPAGE"], "http://x/y z");
  EXPECT_EQ(a["DOWNLOAD"], "http://a/one.tar.gz           http://b/two.tar.xz");
  EXPECT_EQ(a["MD5SUM"], "0123    4567");
  EXPECT_EQ(a["ESCAPED"], "a\"b\\c$d\\x");
  EXPECT_EQ(a["download"], "lower");
  // Asked with count, since a[...] would add the name and spoil the size checked next.
  EXPECT_EQ(a.count("INDENTED"), 0u);
  EXPECT_EQ(a.size(), 7u);
}

TEST(Info, UnclosedValuesRunToTheEnd) {
  // The value ends at the next double quote, even one lines below: here the quote that was meant
  // to open B's value.
  EXPECT_EQ(read_assignments("A=\"open\nB=\"x\"\n")["A"], "open\nB=");
  EXPECT_EQ(read_assignments("A='open")["A"], "open");
  EXPECT_EQ(read_assignments("A=\"x\\")["A"], "x\\");
  EXPECT_EQ(read_assignments("A=")["A"], "");
}

TEST(Info, SourcesForTheMachine) {
  const char *both =
      "DOWNLOAD=\"http://h/generic.tar.gz\"\n"
      "MD5SUM=\"aaa\"\n"
      "DOWNLOAD_x86_64=\"http://h/a64.tar.gz http://h/b64.tar.gz\"\n"
      "MD5SUM_x86_64=\"bbb ccc\"\n";
  auto x86_64 = read_sources(both, "x86_64");
  EXPECT_EQ(x86_64.urls, (Words{"http://h/a64.tar.gz", "http://h/b64.tar.gz"}));
  EXPECT_EQ(x86_64.md5sums, (Words{"bbb", "ccc"}));
  auto i586 = read_sources(both, "i586");
  EXPECT_EQ(i586.urls, Words{"http://h/generic.tar.gz"});
  EXPECT_EQ(i586.md5sums, Words{"aaa"});

  // An empty, blank or UNTESTED value for the machine falls back to the generic one, while
  // UNSUPPORTED below gives no URL at all.
  for (const char *x86_64_value : {"", "UNTESTED", "  "}) {
    std::string info = std::string("DOWNLOAD=\"http://h/g.tar.gz\"\nMD5SUM=\"aaa\"\n") +
                       "DOWNLOAD_x86_64=\"" + x86_64_value + "\"\nMD5SUM_x86_64=\"\"\n";
    EXPECT_EQ(read_sources(info, "x86_64").urls, Words{"http://h/g.tar.gz"}) << x86_64_value;
  }
  EXPECT_EQ(read_sources("DOWNLOAD=\"http://h/g\"\nDOWNLOAD_x86_64=\"UNSUPPORTED\"\n", "x86_64").urls,
            Words{});
}

TEST(Info, NoUsableSource) {
  for (const char *info : {"", "DOWNLOAD=\"\"\n", "DOWNLOAD=\"UNSUPPORTED\"\n",
                           "DOWNLOAD=\"  \\\n  \"\n", "NOTDOWNLOAD=\"http://h/x\"\n"})
    EXPECT_TRUE(read_sources(info, "x86_64").urls.empty()) << info;
}
