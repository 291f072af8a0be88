/*
 * Checks the compression of repository lists by giving the results to gunzip and bunzip2, which
 * must bring back the same bytes, and checks how a text is cut into pieces at line ends.
 */
#include "packages/repository/compress.hpp"

#include <gtest/gtest.h>

#include "tests/unit/commandoutput.hpp"
#include "tests/unit/tempdir.hpp"

namespace {

class CompressTest : public TempDirTest {
protected:
  // What program (gunzip -c, bunzip2 -c) makes of compressed.
  std::string through(const std::string &program, const std::string &compressed) {
    return command_output(program + " '" + write("compressed", compressed) + "'");
  }
};

TEST_F(CompressTest, GunzipAndBunzip2ReadBackWhatWasCompressed) {
  std::string big;
  // The changing number keeps the lines from being all alike. The text comes to well over a
  // million bytes.
  for (int i = 0; i < 40000; ++i)
    big += "-rw-r--r-- root/root      " + std::to_string(i * 7919 % 100003) + " 2025-01-06 ./f\n";
  for (const std::string &text : {std::string(), std::string("PACKAGES.TXT;  x\n"), big}) {
    std::optional<std::string> gz = packages::gzip_text(text);
    std::optional<std::string> bz2 = packages::bzip2_text(text);
    ASSERT_TRUE(gz && bz2);
    EXPECT_EQ(through("gunzip -c", *gz), text);
    EXPECT_EQ(through("bunzip2 -c", *bz2), text);
    // Size is checked only for the big text, since on a short one the format's own header
    // outweighs the gain.
    if (text.size() > 100000) {
      EXPECT_LT(gz->size(), text.size() / 4);
      EXPECT_LT(bz2->size(), text.size() / 4);
    }
  }
}

}  // namespace

namespace {

TEST(CompressPieces, PiecesEndAtLineEndsAndMakeTheWholeText) {
  EXPECT_TRUE(packages::text_pieces("", 4).empty());
  EXPECT_EQ(packages::text_pieces("ab\ncd\nef", 100), (std::vector<std::string_view>{"ab\ncd\nef"}));
  // "ab" with its line end is 3 bytes, short of 4, so the next line joins it. A piece may thus be
  // longer than the size asked for, but no line is split.
  EXPECT_EQ(packages::text_pieces("ab\ncd\nefgh\ni\n", 4),
            (std::vector<std::string_view>{"ab\ncd\n", "efgh\n", "i\n"}));
  // Without a line end there is nowhere to cut, so the whole text is one piece.
  EXPECT_EQ(packages::text_pieces("abcdefgh", 2), (std::vector<std::string_view>{"abcdefgh"}));
}

}  // namespace
