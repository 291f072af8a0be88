/*
 * Parses mountinfo lines given as text, so the results do not hang on the mounts of the machine.
 * mounts() calls next_mount until it returns false and gathers points and flags.
 */
#include "runtime/confine/mountinfo.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <utility>
#include <vector>

namespace {

// Taken by value because next_mount gets a writable pointer into the text.
std::vector<std::pair<std::string, unsigned long>> mounts(std::string text) {
  std::vector<std::pair<std::string, unsigned long>> found;
  char *cursor = text.data();
  runtime::MountEntry entry;
  while (runtime::next_mount(cursor, text.data() + text.size(), entry))
    found.emplace_back(entry.point, entry.flags);
  return found;
}

TEST(MountInfo, PointsDecodedAndFlagsKept) {
  // Octal \040, \011, \012 and \134 become blank, tab, line end and backslash, while the backslash
  // in a\b stays. rw adds no flag, lines without the fields are passed over, and the last needs no
  // line end.
  std::string text =
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "29 28 0:26 / /mnt/with\\040blank\\011tab\\012line\\134slash ro,nosuid,nodev,noexec - tmpfs x ro\n"
      "30 28 0:27 /sub /srv/a\\b rw,noatime,nodiratime shared:1 - tmpfs y rw\n"
      "short line\n"
      "\n"
      "31 28 0:28 / /var/tmp rw,strictatime - tmpfs z rw";
  auto found = mounts(text);
  ASSERT_EQ(found.size(), 4U);
  EXPECT_EQ(found[0], std::make_pair(std::string("/"), (unsigned long)MS_RELATIME));
  EXPECT_EQ(found[1], std::make_pair(std::string("/mnt/with blank\ttab\nline\\slash"),
                                     (unsigned long)(MS_NOSUID | MS_NODEV | MS_NOEXEC)));
  EXPECT_EQ(found[2], std::make_pair(std::string("/srv/a\\b"),
                                     (unsigned long)(MS_NOATIME | MS_NODIRATIME)));
  EXPECT_EQ(found[3], std::make_pair(std::string("/var/tmp"), (unsigned long)MS_STRICTATIME));
}

TEST(MountInfo, EmptyText) { EXPECT_TRUE(mounts("").empty()); }

}  // namespace
