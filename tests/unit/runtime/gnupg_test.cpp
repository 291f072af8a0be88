/*
 * Tests the reading of GnuPG's machine-readable output and a directory that lives as long as its
 * object. The listing and status tests pass fixed text to the parsers, so no gpg program runs. The
 * directory test works on the real file system: an inner block ends the object's life, and the
 * checks after it look at what is left.
 */
#include "runtime/gnupg.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/privatedir.hpp"
#include "tests/unit/tempdir.hpp"

namespace {

using runtime::listed_primary_fingerprints;

TEST(GnupgListing, EachPrimaryKeysOwnFingerprint) {
  std::string listing =
      "tru::1:1797855386:0:3:1:5\n"
      "pub:-:255:22:BE71EE137053FD65:1797855385:::-:::scSC:::::ed25519:::0:\n"
      "fpr:::::::::4053CCC11904C7DCCC5DA1CBBE71EE137053FD65:\n"
      "uid:-::::1797855385::4DC6::pkgkiln test <t@files.test>::::::::::0:\n"
      "sub:-:255:18:1111111111111111:1797855385::::::e:::::cv25519::\n"
      "fpr:::::::::AAAA1111111111111111111111111111AAAAAAAA:\n"
      "pub:-:255:22:2222222222222222:1797855385:::-:::scSC:::::ed25519:::0:\n"
      "fpr:::::::::BBBB2222222222222222222222222222BBBBBBBB:";
  // A fingerprint line belongs to the key line before it, so the AAAA one, which follows "sub", is
  // not returned. The last line has no line end and still counts.
  EXPECT_EQ(listed_primary_fingerprints(listing),
            (std::vector<std::string>{"4053CCC11904C7DCCC5DA1CBBE71EE137053FD65",
                                      "BBBB2222222222222222222222222222BBBBBBBB"}));
  EXPECT_TRUE(listed_primary_fingerprints("tru::1:0:0:3:1:5\n").empty());
  // A primary key listed without a fingerprint has an empty one.
  EXPECT_EQ(listed_primary_fingerprints("pub:-:255:22:X\nsub:-:255\nfpr:::::::::CCCC:\n"),
            (std::vector<std::string>{""}));
}

// The time is the third word after VALIDSIG, either as seconds since 1970 or as a compact date.
// 2026-12-21 00:00:40 is 20808 days of 86400 s plus 40 s, which gives 1797811240. In the pair of
// signatures the later one stands first, so taking the last line would be a day off.
TEST(GnupgStatus, TheLatestValidSignaturesCreationTime) {
  const std::string good =
      "[GNUPG:] NEWSIG\n"
      "[GNUPG:] KEY_CONSIDERED 410C0B0AB80370BE89540A3D411EAF4083E7A40E 0\n"
      "[GNUPG:] SIG_ID BmzxqITuAth8hl/jdO7pMdonHw0 2026-12-21 1797872440\n"
      "[GNUPG:] GOODSIG 411EAF4083E7A40E pkgkiln test repository <tests@files.test>\n"
      "[GNUPG:] VALIDSIG 410C0B0AB80370BE89540A3D411EAF4083E7A40E 2026-12-21 1797872440 0 4 0 "
      "22 8 00 410C0B0AB80370BE89540A3D411EAF4083E7A40E\n";
  EXPECT_EQ(runtime::valid_signature_time(good), 1797872440);
  // The ISO 8601 form, in UTC.
  EXPECT_EQ(runtime::valid_signature_time("[GNUPG:] VALIDSIG F 2026-12-21 20261221T000040 0\n"),
            1797811240);
  // Of two signatures, the later.
  EXPECT_EQ(runtime::valid_signature_time("[GNUPG:] VALIDSIG F 2026-12-21 1797872440 0\n"
                                          "[GNUPG:] VALIDSIG F 2026-12-20 1797786040 0\n"),
            1797872440);
  // No good signature, or a line of another shape, gives nothing.
  const char *nothing[] = {
      "",
      "[GNUPG:] BADSIG 411EAF4083E7A40E pkgkiln test repository\n",
      "[GNUPG:] ERRSIG 411EAF4083E7A40E 22 8 00 1797872440 9 -\n",
      "[GNUPG:] VALIDSIG F 2026-12-21\n",
      "[GNUPG:] VALIDSIG F 2026-12-21 -1797872440 0\n",
      "[GNUPG:] VALIDSIG F 2026-12-21 17978x2440 0\n",
      "[GNUPG:] VALIDSIG F 2026-12-21 20261221X000040 0\n",
      "[GNUPG:]  VALIDSIG F 2026-12-21 1797872440 0\n",
      "VALIDSIG F 2026-12-21 1797872440 0\n",
  };
  // Each of these differs from a good line in one way, such as a missing time, a minus sign, a
  // letter among the digits, X for T, a doubled space or no prefix. An ERRSIG line gives nothing
  // although it carries a time.
  for (const char *status : nothing)
    EXPECT_EQ(runtime::valid_signature_time(status), std::nullopt) << status;
}

class PrivateDirectoryTest : public TempDirTest {};

TEST_F(PrivateDirectoryTest, PrivateAndRemovedWithWhatItHoldsButNotWhatLinksLeadTo) {
  write("outside", "stays\n");
  std::string path;
  {
    runtime::PrivateDirectory home(dir_, "gnupg.");
    path = home.path();
    ASSERT_EQ(path.substr(0, dir_.size() + 7), dir_ + "/gnupg.");
    // "/gnupg." takes 7 characters, so 13 leaves six after the prefix.
    EXPECT_EQ(path.size(), dir_.size() + 13);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so these must be
    // clear too.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(mkdir((path + "/sub").c_str(), 0700), 0);
    // write() takes a name relative to dir_, so dir_ and the slash are cut off the path.
    write(path.substr(dir_.size() + 1) + "/sub/file", "x");
    // Removal has to unlink this link itself; following it would destroy "outside", which is read
    // again at the end.
    ASSERT_EQ(symlink((dir_ + "/outside").c_str(), (path + "/link").c_str()), 0);
  }
  struct stat st;
  // lstat rather than stat, so that even a dangling link left at the path would be noticed.
  EXPECT_NE(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(read("outside"), "stays\n");
}

}  // namespace
