#include "runtime/rootonly.hpp"
#include "tests/unit/tempdir.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using RootOnlyTest = TempDirTest;

TEST_F(RootOnlyTest, OwnedByRootAndWritableByNeitherGroupNorOthers) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "files owned by others need root";
  struct Case {
    uid_t owner;
    mode_t mode;
    bool only_root;
  } cases[] = {
      {0, 0644, true},  {0, 0755, true},  {0, 0600, true},  {0, 0444, true},
      {0, 0664, false}, {0, 0646, false}, {0, 0777, false}, {0, 01777, false},
      {65534, 0644, false}, {65534, 0600, false},
  };
  std::string path = write("file", "x");
  for (const Case &c : cases) {
    ASSERT_EQ(::chown(path.c_str(), c.owner, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    int error = -1;
    EXPECT_EQ(runtime::only_root_may_change(path, error), c.only_root)
        << "owner " << c.owner << " mode " << std::oct << c.mode;
    EXPECT_EQ(error, 0);
  }
  int error = 0;
  EXPECT_FALSE(runtime::only_root_may_change(dir_ + "/missing", error));
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
