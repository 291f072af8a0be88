/*
 * Feeds checksum lists as text to the parser and holds small file trees against the result.
 * read_checksum_list turns text into entries in list order, and ChecksumIndex, built from such
 * entries, answers for one path or a whole recipe directory. check_listed_files goes from the list
 * to the disk and reports faults, while recipe_matches also refuses files on disk that the list
 * lacks. The fixtures' files start out holding the text whose digest is hello_md5, so a line with
 * other_md5 makes a file count as changed.
 */
#include "packages/trust/signedlist.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/tempdir.hpp"

namespace {

using packages::ChecksumIndex;
using packages::ChecksumList;
using packages::read_checksum_list;

const std::string hello_md5 = "b1946ac92492d2347c6235b4d2611184";  // "hello\n"
// Well formed, but not the sum of what the tests write, so it serves as the wrong sum.
const std::string other_md5 = "0123456789abcdef0123456789abcdef";

std::vector<std::string> paths_of(const ChecksumList &list) {
  std::vector<std::string> paths;
  for (const auto &file : list)
    paths.push_back(file.path);
  return paths;
}

TEST(ChecksumList, ReadsListedFilesAndPassesOverEveryOtherShape) {
  // A line counts when it has 32 hex digits, two spaces and a path after ./ and so four lines
  // remain here. The others fail by 31 digits, a single space, a missing ./ or the letter g.
  // Capitals, a CR before the line end and a missing last line end do no harm.
  ChecksumList list = read_checksum_list(
      "These are the MD5 message digests for the files in this directory.\n"
      "\n"
      "\tmd5sum -c CHECKSUMS.md5\n"
      "\n"
      "MD5 message digest                Filename\n"
      "B1946AC92492D2347C6235B4D2611184  ./system/hello/README\r\n"
      "b1946ac92492d2347c6235b4d2611184  ./system/hello/patches/fix.diff\n"
      "b1946ac92492d2347c6235b4d261118  ./short/digest\n"
      "b1946ac92492d2347c6235b4d2611184 ./one/space\n"
      "b1946ac92492d2347c6235b4d2611184  no/dot/slash\n"
      "g1946ac92492d2347c6235b4d2611184  ./not/hex\n"
      "b1946ac92492d2347c6235b4d2611184  ./with space/and 'quote'\n"
      "b1946ac92492d2347c6235b4d2611184  ./last/without/line/end");
  // The leading ./ is gone from the paths, and so is the CR of the first one.
  EXPECT_EQ(paths_of(list),
            (std::vector<std::string>{"system/hello/README", "system/hello/patches/fix.diff",
                                      "with space/and 'quote'", "last/without/line/end"}));
  EXPECT_EQ(list[0].md5, hello_md5);  // in lower case
}

TEST(ChecksumList, PathsThatCouldLeaveTheBranchArePassedOver) {
  // Each is put after "./" below, so "/etc/passwd" becomes .//etc/passwd with an empty component,
  // "./a" becomes ././a, and the empty string leaves no name at all.
  const char *paths[] = {"../etc/passwd", "a/../../x", "a/..", "/etc/passwd", "./a",
                         "a//b",          "a/./b",     "a/",   ""};
  for (const char *path : paths) {
    ChecksumList list = read_checksum_list(hello_md5 + "  ./" + path + "\n");
    EXPECT_TRUE(list.empty()) << path;
  }
  // Only a component that is exactly two dots climbs; ..a and b.. are ordinary names.
  EXPECT_EQ(paths_of(read_checksum_list(hello_md5 + "  ./..a/b..\n")),
            (std::vector<std::string>{"..a/b.."}));
}

TEST(ChecksumList, ReadsMd5sumsEscapedNames) {
  ChecksumList list = read_checksum_list("\\" + hello_md5 + "  ./new\\nlines/back\\\\slash\n" +
                                         "\\" + hello_md5 + "  ./bad\\escape\n" + "\\" +
                                         hello_md5 + "  ./ends\\\n");
  EXPECT_EQ(paths_of(list), (std::vector<std::string>{"new\nlines/back\\slash"}));
}

TEST(ChecksumList, OnlyTheFilesOfOneNameWhenAsked) {
  std::string list = hello_md5 + "  ./cat/pkg/slack-desc\n" + other_md5 + "  ./cat/pkg/README\n" +
                     hello_md5 + "  ./cat/pkg/patches/slack-desc\n" + hello_md5 +
                     "  ./cat/pkg/slack-desc.orig\n" + hello_md5 + "  ./cat/pkg/my-slack-desc\n" +
                     hello_md5 + "  ./slack-desc\n" + hello_md5 + "  ./../x/slack-desc\n" + "\\" +
                     hello_md5 + "  ./new\\nline/slack-desc\n" + "\\" + hello_md5 +
                     "  ./cat/slack-desc\\nnot\n";
  // The asked name has to be the whole last component, at whatever depth. slack-desc.orig and
  // my-slack-desc only contain it, and the last entry's file name goes on after an escaped line
  // end.
  EXPECT_EQ(paths_of(read_checksum_list(list, "slack-desc")),
            (std::vector<std::string>{"cat/pkg/slack-desc", "cat/pkg/patches/slack-desc",
                                      "slack-desc", "new\nline/slack-desc"}));
  // Nine lines less the one that climbs with .. make eight.
  EXPECT_EQ(read_checksum_list(list).size(), 8u);
}

TEST(ChecksumList, TheSumOfOneFile) {
  ChecksumIndex index(read_checksum_list(hello_md5 + "  ./a/slack-desc\n" + other_md5 +
                                         "  ./b/slack-desc\n" + hello_md5 + "  ./b/slack-desc\n" +
                                         hello_md5 + "  ./c/slack-desc\n" + hello_md5 +
                                         "  ./c/slack-desc\n"));
  // Asserted rather than expected, because the next line dereferences the pointer.
  ASSERT_NE(index.md5_of("a/slack-desc"), nullptr);
  EXPECT_EQ(*index.md5_of("a/slack-desc"), hello_md5);
  EXPECT_EQ(index.md5_of("b/slack-desc"), nullptr);  // two sums: no sum at all
  ASSERT_NE(index.md5_of("c/slack-desc"), nullptr);  // twice the same sum
  EXPECT_EQ(index.md5_of("d/slack-desc"), nullptr);
  // Lookups take the path as the parser stores it, without ./ in front.
  EXPECT_EQ(index.md5_of("./a/slack-desc"), nullptr);
}

class ListedFilesTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(mkdir((dir_ + "/cat").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/cat/pkg").c_str(), 0755), 0);
    write("cat/pkg/README", "hello\n");
    write("cat/pkg/pkg.info", "hello\n");
  }

  // The faults the sync check gives for list; the count in checked.
  std::vector<std::string> faults(const std::string &list, std::size_t &checked) {
    // Each call starts with an empty cache, so no remembered digest can hide a change made between
    // two calls.
    std::vector<std::string> lines;
    packages::Md5Cache cache;
    checked = packages::check_listed_files(dir_, read_checksum_list(list), cache,
                                           [&](const std::string &line) { lines.push_back(line); });
    return lines;
  }
};

TEST_F(ListedFilesTest, ChangedAndMissingFilesAreNamedInListOrder) {
  // The link leads to a file with the listed sum, so following it would wrongly find no fault.
  ASSERT_EQ(symlink("README", (dir_ + "/cat/pkg/link").c_str()), 0);
  ASSERT_EQ(mkdir((dir_ + "/cat/pkg/dir").c_str(), 0755), 0);
  std::size_t checked = 0;
  // README is the one good entry. A path below a regular file counts as missing, while a link or a
  // directory in a file's place exists and therefore counts as changed.
  std::vector<std::string> lines =
      faults(hello_md5 + "  ./cat/pkg/README\n" + other_md5 + "  ./cat/pkg/pkg.info\n" +
                 hello_md5 + "  ./cat/pkg/gone\n" + hello_md5 + "  ./cat/pkg/README/under\n" +
                 hello_md5 + "  ./cat/pkg/link\n" + hello_md5 + "  ./cat/pkg/dir\n",
             checked);
  // Entries that fail are counted too, the missing ones included.
  EXPECT_EQ(checked, 6u);
  EXPECT_EQ(lines, (std::vector<std::string>{"Changed since signing: ./cat/pkg/pkg.info",
                                             "Missing since signing: ./cat/pkg/gone",
                                             "Missing since signing: ./cat/pkg/README/under",
                                             "Changed since signing: ./cat/pkg/link",
                                             "Changed since signing: ./cat/pkg/dir"}));
}

TEST_F(ListedFilesTest, TheFaultsOfAListOfManyFilesComeInTheListsOrderPassAfterPass) {
  ASSERT_EQ(mkdir((dir_ + "/many").c_str(), 0755), 0);
  std::string list;
  std::vector<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    std::string path = "many/f" + std::to_string(i);
    // Missing goes before changed: 0 is a multiple of both 53 and 37, but no file is written for
    // it, so it is expected as missing although its line carries the wrong sum. That gives 12
    // missing and 16 changed files out of 600.
    if (i % 53 == 0) {
      expected.push_back("Missing since signing: ./" + path);
    } else {
      write(path, "hello\n");
      if (i % 37 == 0)
        expected.push_back("Changed since signing: ./" + path);
    }
    list += (i % 37 == 0 ? other_md5 : hello_md5) + "  ./" + path + "\n";
  }
  packages::ChecksumList files = read_checksum_list(list);
  // Both passes share this cache, so whatever the first leaves in it must not alter the faults or
  // the count of the second.
  packages::Md5Cache cache;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> lines;
    EXPECT_EQ(packages::check_listed_files(dir_, files, cache,
                                           [&](const std::string &line) { lines.push_back(line); }),
              600u);
    EXPECT_EQ(lines, expected) << "pass " << pass;
  }
}

// Asks about cat/pkg as a whole, so that files on disk and lines in the list have to account for
// each other.
class RecipeMatchTest : public ListedFilesTest {
protected:
  // Whether cat/pkg matches list; sources_called tells whether the .info's
  // source archives were asked for.
  bool matches(const std::string &list, std::vector<std::string> sources = {}) {
    // Cleared on each call, since a test asks several times and checks the flag after one of them.
    sources_called = false;
    ChecksumIndex index(read_checksum_list(list));
    return index.recipe_matches(dir_, "cat", "pkg", [&] {
      sources_called = true;
      return sources;
    });
  }
  bool sources_called = false;
  // The true sums of the two files SetUp writes; tests append further lines to it.
  const std::string both = hello_md5 + "  ./cat/pkg/README\n" + hello_md5 + "  ./cat/pkg/pkg.info\n";
};

TEST_F(RecipeMatchTest, ExactlyTheListedFilesWithTheirSums) {
  // cat/pkgother and cat/pk resemble cat/pkg as strings but lie outside it. Neither exists here,
  // and the recipe still matches, so a comparison by bare prefix would fail this.
  EXPECT_TRUE(matches(both + hello_md5 + "  ./cat/pkgother/README\n" + other_md5 + "  ./cat/pk\n"));
  // With no unlisted file on disk there is no reason to ask for the sources.
  EXPECT_FALSE(sources_called);
  EXPECT_FALSE(matches(hello_md5 + "  ./cat/pkg/README\n" + other_md5 + "  ./cat/pkg/pkg.info\n"));
  EXPECT_FALSE(matches(both + hello_md5 + "  ./cat/pkg/pkg.SlackBuild\n"));  // missing here
  EXPECT_FALSE(matches(both + other_md5 + "  ./cat/pkg/README\n"));          // two sums
  EXPECT_FALSE(matches(hello_md5 + "  ./cat/pkg/README\n"));  // pkg.info not listed
}

TEST_F(RecipeMatchTest, SubdirectoriesAreWalked) {
  ASSERT_EQ(mkdir((dir_ + "/cat/pkg/patches").c_str(), 0755), 0);
  write("cat/pkg/patches/fix.diff", "hello\n");
  EXPECT_TRUE(matches(both + hello_md5 + "  ./cat/pkg/patches/fix.diff\n"));
  write("cat/pkg/patches/fix.diff", "changed\n");
  EXPECT_FALSE(matches(both + hello_md5 + "  ./cat/pkg/patches/fix.diff\n"));
  // Without its line the file in patches is unlisted, and no source name excuses it.
  EXPECT_FALSE(matches(both));
}

TEST_F(RecipeMatchTest, AnythingButFilesAndDirectoriesNeverMatches) {
  // The target has the very sum listed below, so it is the link itself that is refused and not its
  // contents.
  ASSERT_EQ(symlink("README", (dir_ + "/cat/pkg/doinst.sh").c_str()), 0);
  EXPECT_FALSE(matches(both + hello_md5 + "  ./cat/pkg/doinst.sh\n"));
  EXPECT_FALSE(matches(both, {"doinst.sh"}));
  ASSERT_EQ(unlink((dir_ + "/cat/pkg/doinst.sh").c_str()), 0);
  // A plain open of a FIFO for reading waits for a writer, so a check that did this would hang
  // here instead of failing.
  ASSERT_EQ(mkfifo((dir_ + "/cat/pkg/fifo").c_str(), 0644), 0);
  EXPECT_FALSE(matches(both, {"fifo"}));
}

TEST_F(RecipeMatchTest, AnUnlistedFileIsLetBeOnlyAsASourceArchiveOfAMatchingInfo) {
  write("cat/pkg/pkg-1.0.tar.gz", "source\n");
  // The list says nothing of the archive; the name given by the callback is what lets it be.
  EXPECT_TRUE(matches(both, {"pkg-1.0.tar.gz"}));
  EXPECT_TRUE(sources_called);
  EXPECT_FALSE(matches(both, {"other.tar.gz"}));
  // Without a listed, matching .info nothing is let be.
  EXPECT_FALSE(matches(hello_md5 + "  ./cat/pkg/README\n", {"pkg-1.0.tar.gz", "pkg.info"}));
  // pkg.info is not listed here, so its word on sources is not even asked for, and naming itself
  // does not help.
  EXPECT_FALSE(sources_called);
  // Only directly in the package directory.
  ASSERT_EQ(mkdir((dir_ + "/cat/pkg/sub").c_str(), 0755), 0);
  // The recipe now has the archive one level down. Neither its bare name nor its path with sub/
  // lets it be there.
  ASSERT_EQ(rename((dir_ + "/cat/pkg/pkg-1.0.tar.gz").c_str(),
                   (dir_ + "/cat/pkg/sub/pkg-1.0.tar.gz").c_str()), 0);
  EXPECT_FALSE(matches(both, {"pkg-1.0.tar.gz", "sub/pkg-1.0.tar.gz"}));
}

}  // namespace
