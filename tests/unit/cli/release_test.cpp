/*
 * Checks which release cli::select_release picks for a table of version texts; an empty release
 * means none matched.
 */
#include "cli/release.hpp"

#include <gtest/gtest.h>

TEST(Release, SelectionByListOrder) {
  // Slackware 13.3 gives nothing although 13.37 is known: the release must occur in the version,
  // not the reverse.
  struct Case {
    const char *version;
    const char *release;
  } cases[] = {
      {"Slackware 14.2", "14.2"},
      {"Slackware 14.2+", "14.2"},
      {"Slackware 15.0 14.2", "14.2"},  // list order decides, not position
      {"Slackware 13.37", "13.37"},
      {"Slackware 14.0", "14.0"},
      {"Slackware 14.1", "14.1"},
      {"Slackware 15.0", "15.0"},
      {"Slackware 15.1", ""},
      {"slackware 13.3", ""},
      {"", ""},
      {"15.00", "15.0"},  // a substring test
  };
  for (const Case &c : cases)
    EXPECT_EQ(cli::select_release(c.version), c.release) << "version: " << c.version;
}
