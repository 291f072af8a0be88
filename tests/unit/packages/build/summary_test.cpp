/*
 * Checks the summary printed after the builds: how a duration is written, the line of each package
 * and the closing counts. print_summary writes to standard output, so the tests send that to a
 * file in the temporary directory with Capture and compare the file once the capturing block is
 * over.
 */
#include "packages/build/summary.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Minutes do not turn into hours: 7384 is 123 * 60 + 4, so "123m 04s". Seconds take two digits
// only when minutes stand before them.
TEST(Summary, Durations) {
  struct Case {
    long long seconds;
    const char *text;
  } cases[] = {{0, "0s"},       {12, "12s"},        {59, "59s"},       {60, "1m 00s"},
               {184, "3m 04s"}, {599, "9m 59s"},    {3600, "60m 00s"}, {7384, "123m 04s"}};
  for (const Case &c : cases)
    EXPECT_EQ(packages::duration_text(c.seconds), c.text) << c.seconds;
}

using SummaryTest = TempDirTest;

TEST_F(SummaryTest, OneLinePerPackageInOrderThenTheCounts) {
  using packages::Outcome;
  {
    // The inner block ends the capture before the file is read below.
    Capture out(STDOUT_FILENO, dir_ + "/out");
    // An entry without an outcome was not built, and its last field names what it needed. The
    // total of 200 seconds is given on its own, not added up: the packages took only 12 + 184.
    packages::print_summary({{"liba", "1.0", Outcome::installed, 12},
                             {"libb", "2.1", Outcome::failed_checksum, 184},
                             {"libc", "", Outcome::refused, 0},
                             {"top", "3", std::nullopt, 0},
                             {"app", "4", std::nullopt, 0, "libb"},
                             {"both", "5", std::nullopt, 0, "libb libc"}},
                            200);
  }
  // The refused libc counts as failed together with libb, which makes 2. Its empty version still
  // leaves the space before the colon.
  EXPECT_EQ(read("out"), "Summary:\n"
                         "liba 1.0: installed (12s)\n"
                         "libb 2.1: failed at checksum (3m 04s)\n"
                         "libc : refused (0s)\n"
                         "top 3: not built\n"
                         "app 4: not built (needs libb)\n"
                         "both 5: not built (needs libb libc)\n"
                         "1 installed, 2 failed, 3 not built in 3m 20s.\n");
  for (Outcome outcome : {Outcome::failed_download, Outcome::failed_build, Outcome::failed_install})
    EXPECT_FALSE(packages::went_well(outcome));
  EXPECT_TRUE(packages::went_well(Outcome::installed_from_repository));
  EXPECT_EQ(packages::outcome_text(Outcome::failed_download), "failed at download");
  EXPECT_EQ(packages::outcome_text(Outcome::failed_build), "failed at build");
  EXPECT_EQ(packages::outcome_text(Outcome::failed_install), "failed at install");
}

TEST_F(SummaryTest, APackageFromThePackageRepositoryCountsAsInstalled) {
  using packages::Outcome;
  {
    Capture out(STDOUT_FILENO, dir_ + "/out");
    // One package installed from the repository and one built here make "2 installed"; the two
    // differ only in their own lines.
    packages::print_summary({{"liba", "1.0", Outcome::installed_from_repository, 0},
                             {"libb", "2.1", Outcome::installed, 65},
                             {"top", "3", Outcome::failed_download, 1}},
                            66);
  }
  EXPECT_EQ(read("out"), "Summary:\n"
                         "liba 1.0: installed from the package repository (0s)\n"
                         "libb 2.1: installed (1m 05s)\n"
                         "top 3: failed at download (1s)\n"
                         "2 installed, 1 failed, 0 not built in 1m 06s.\n");
}

}  // namespace
