/*
 * Checks the texts of a package repository's lists byte by byte: the date line, CHECKSUMS.md5, a
 * manifest block, the change log and PACKAGES.TXT. The checksum list and PACKAGES.TXT are also
 * read back, so that the writing and the reading side keep to one form. A change of even a space
 * in what is written shows up here.
 */
#include "packages/repository/lists.hpp"

#include <gtest/gtest.h>

#include "packages/repository/packageslist.hpp"

namespace {

// The day of the month is filled to two places with a space, not a zero, so "Jan  1" has two
// spaces. The count is in seconds since the start of 1970, in UTC.
TEST(RepositoryLists, TheDateIsInTheFormOfDateDashU) {
  EXPECT_EQ(packages::date_u_text(0), "Thu Jan  1 00:00:00 UTC 1970");
  EXPECT_EQ(packages::date_u_text(1736164805), "Mon Jan  6 12:00:05 UTC 2025");
  EXPECT_EQ(packages::date_u_text(1734567890), "Thu Dec 19 00:24:50 UTC 2024");
}

TEST(RepositoryLists, ChecksumsHaveTheUsualHeaderAndThePathsInByteOrder) {
  // Given out of order on purpose. In byte order capitals come before small letters, so system/B
  // goes before system/b.
  packages::ChecksumList files = {
      {"system/b/b-1-noarch-1sb.tgz", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
      {"PACKAGES.TXT", "11111111111111111111111111111111"},
      {"system/B/B-1-noarch-1sb.tgz", "cccccccccccccccccccccccccccccccc"},
      {"GPG-KEY", "22222222222222222222222222222222"},
  };
  EXPECT_EQ(packages::checksums_md5(files),
            "These are the MD5 message digests for the files in this directory.\n"
            "If you want to test your files, use 'GNU md5sum' and this command:\n"
            "\n"
            "\tmd5sum -c CHECKSUMS.md5\n"
            "\n"
            "MD5 message digest                Filename\n"
            "22222222222222222222222222222222  ./GPG-KEY\n"
            "11111111111111111111111111111111  ./PACKAGES.TXT\n"
            "cccccccccccccccccccccccccccccccc  ./system/B/B-1-noarch-1sb.tgz\n"
            "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb  ./system/b/b-1-noarch-1sb.tgz\n");
  // What the trust room reads back is what was written.
  packages::ChecksumList read = packages::read_checksum_list(packages::checksums_md5(files));
  // Four entries means that none of the header lines was taken for a checksum. Paths come back
  // without the "./" that was written before them.
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].path, "GPG-KEY");
  EXPECT_EQ(read[3].md5, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
}

TEST(RepositoryLists, AManifestBlockNamesThePackageBeforeItsListing) {
  // The path is given without "./", which the block adds. The listing brings its own line end, so
  // the last two make two empty lines between this block and the next.
  EXPECT_EQ(packages::manifest_block("system/kiln/kiln-1.0-x86_64-1sb.tgz",
                                     "drwxr-xr-x root/root         0 2025-01-06 12:00 ./\n"),
            "++========================================\n"
            "||\n"
            "||   Package:  ./system/kiln/kiln-1.0-x86_64-1sb.tgz\n"
            "||\n"
            "++========================================\n"
            "drwxr-xr-x root/root         0 2025-01-06 12:00 ./\n"
            "\n"
            "\n");
}

TEST(RepositoryLists, TheNewestChangeLogEntryIsOnTop) {
  // An empty old log is the first use: the entry stands alone, already closed by its separator
  // line.
  std::string first = packages::changelog_with("", "Mon Jan  6 12:00:05 UTC 2025",
                                               "system/a/a-1-noarch-1sb.tgz:  Added.");
  EXPECT_EQ(first, "Mon Jan  6 12:00:05 UTC 2025\n"
                   "system/a/a-1-noarch-1sb.tgz:  Added.\n"
                   "+--------------------------+\n");
  // The old text follows unchanged after the new entry's separator, so logs grow at the top and
  // earlier entries stay as they were.
  EXPECT_EQ(packages::changelog_with(first, "Tue Jan  7 08:00:00 UTC 2025",
                                     "system/a/a-2-noarch-1sb.tgz:  Upgraded."),
            "Tue Jan  7 08:00:00 UTC 2025\n"
            "system/a/a-2-noarch-1sb.tgz:  Upgraded.\n"
            "+--------------------------+\n" +
                first);
}

TEST(RepositoryLists, PackagesTxtHasTwoSpacesAfterEachColonAndReadsBack) {
  // Sizes are given in bytes and written in K, rounded up: 1 gives 1 K, 1025 gives 2 K, 10240
  // gives 10 K, and 0 stays 0 K.
  std::vector<packages::PackageEntry> entries = {
      {"kiln-1.0-x86_64-1sb.tgz", "system/kiln", 1, 10240, {"libfoo", "libbar"},
       {"kiln: kiln (a furnace)", "kiln:", "kiln: It fires."}},
      {"tiny-2-noarch-1sb.tgz", "misc/tiny", 1025, 0, {}, {}},
  };
  std::string text = packages::packages_txt("Mon Jan  6 12:00:05 UTC 2025", entries);
  // Lines with nothing to say, such as those for conflicts and suggestions, are still written,
  // with their two spaces. An empty line ends each entry, also when there is no description, as
  // for tiny.
  EXPECT_EQ(text, "PACKAGES.TXT;  Mon Jan  6 12:00:05 UTC 2025\n"
                  "\n"
                  "PACKAGE NAME:  kiln-1.0-x86_64-1sb.tgz\n"
                  "PACKAGE LOCATION:  ./system/kiln\n"
                  "PACKAGE SIZE (compressed):  1 K\n"
                  "PACKAGE SIZE (uncompressed):  10 K\n"
                  "PACKAGE REQUIRED:  libfoo,libbar\n"
                  "PACKAGE CONFLICTS:  \n"
                  "PACKAGE SUGGESTS:  \n"
                  "PACKAGE DESCRIPTION:\n"
                  "kiln: kiln (a furnace)\n"
                  "kiln:\n"
                  "kiln: It fires.\n"
                  "\n"
                  "PACKAGE NAME:  tiny-2-noarch-1sb.tgz\n"
                  "PACKAGE LOCATION:  ./misc/tiny\n"
                  "PACKAGE SIZE (compressed):  2 K\n"
                  "PACKAGE SIZE (uncompressed):  0 K\n"
                  "PACKAGE REQUIRED:  \n"
                  "PACKAGE CONFLICTS:  \n"
                  "PACKAGE SUGGESTS:  \n"
                  "PACKAGE DESCRIPTION:\n"
                  "\n");
  std::vector<packages::PackageEntry> read = packages::read_packages_txt(text);
  // The count must hold before read[0] and read[1] are used.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].FILE, "kiln-1.0-x86_64-1sb.tgz");
  EXPECT_EQ(read[0].LOCATION, "system/kiln");
  EXPECT_EQ(read[0].required, (std::vector<std::string>{"libfoo", "libbar"}));
  EXPECT_EQ(read[1].LOCATION, "misc/tiny");
  // An empty REQUIRED line reads as no names, not as one empty name.
  EXPECT_TRUE(read[1].required.empty());
  // Lines before the first entry, or of other shapes, are passed over.
  EXPECT_TRUE(packages::read_packages_txt("PACKAGE REQUIRED:  x\nnoise\n").empty());
}

}  // namespace
