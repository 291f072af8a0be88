#include "runtime/text.hpp"

#include <gtest/gtest.h>

using runtime::text_contains;
using runtime::text_cut;

TEST(Text, CutKeepsFirst255Bytes) {
  EXPECT_EQ(text_cut(std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(text_cut(std::string(255, 'y')), std::string(255, 'y'));
  EXPECT_EQ(text_cut(""), "");
  // Bytes pass unchanged, a NUL and high bytes included.
  std::string bytes("a\0\xff\x80z", 5);
  EXPECT_EQ(text_cut(bytes), bytes);
}

TEST(Text, ContainsIsBytewiseAndCaseSensitive) {
  EXPECT_TRUE(text_contains("Slackware 14.2+", "14.2"));
  EXPECT_TRUE(text_contains("abc", ""));
  EXPECT_FALSE(text_contains("Slackware", "slackware"));
  EXPECT_FALSE(text_contains("14.", "14.2"));
}
