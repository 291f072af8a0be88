/*
 * Tests the matching of a whole name against a pattern in which "*" stands for any run of bytes,
 * even none, and "?" for exactly one. A table covers the meaning, and a second test the running
 * time on a hard pattern.
 */
#include "runtime/namematch.hpp"

#include <gtest/gtest.h>
#include <string>

using runtime::name_matches;

TEST(NameMatch, Table) {
  // Brackets and backslashes are ordinary characters, and case counts. For "*b" on "abab" the star
  // must reach past the first b, since the match has to end with the name.
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  } cases[] = {
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"?", "", false},
      {"?", "a", true},
      {"?", "ab", false},
      {"*vim*", "vim", true},
      {"*vim*", "gvim-qt", true},
      {"*vim*", "VIM", false},
      {"*Vim*", "vim", false},
      {"*a*b*", "xaybz", true},
      {"*a*b*", "xbya", false},
      {"*b", "abab", true},
      {"*b", "abba", false},
      {"a*", "ba", false},
      {"*[a]*", "[a]", true},
      {"*[a]*", "a", false},
      {"*\\*", "\\", true},
      {"*\\*", "x", false},
      {"*?*", "", false},
      {"*\xc3\xa9*", "caf\xc3\xa9", true},
      {"caf?", "caf\xc3\xa9", false},  // "?" is one byte of a two-byte character
      {"caf??", "caf\xc3\xa9", true},
      {"*\xff*", "a\xff", true},
      {"*\x80*", "a\x81", false},
      {"**", "", true},
      {"*.*", "..x", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(name_matches(c.pattern, c.name), c.matches)
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
}

TEST(NameMatch, ManyStarsStayLinear) {
  // Backtracking into every star would take exponential time here.
  std::string pattern;
  // The 120 pairs all find an a, and only the final "*b" fails.
  for (int i = 0; i < 120; ++i)
    pattern += "*a";
  pattern += "*b";
  std::string name(100000, 'a');
  EXPECT_FALSE(name_matches(pattern, name));
  EXPECT_TRUE(name_matches(std::string(255, '*'), name));
}
