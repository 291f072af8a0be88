#include "packages/discovery/search.hpp"

#include <gtest/gtest.h>

using Words = std::vector<std::string>;

TEST(Search, EveryWordInTheNameOrTheDescriptionAsciiCaseAside) {
  struct Case {
    Words words;  // in lower case, as the search gives them
    const char *name;
    std::optional<std::string> description;
    bool matches;
  } cases[] = {
      {{"pdf"}, "mupdf", "lightweight viewer", true},
      {{"pdf"}, "MuPDF", std::nullopt, true},
      {{"viewer"}, "mupdf", "Lightweight PDF VIEWER", true},
      {{"pdf", "viewer"}, "mupdf", "lightweight viewer", true},
      {{"pdf", "viewer"}, "mupdf", "lightweight reader", false},
      {{"pdf", "viewer"}, "evince", "document viewer", false},
      // A word is found whole in one place, never across the two.
      {{"fview"}, "mupdf", "viewer", false},
      {{"viewer"}, "mupdf", std::nullopt, false},
      {{"*"}, "mupdf", "a viewer", false},
      {{"m*f"}, "mupdf", "a viewer", false},
      {{"a*b"}, "glob", "expands a*b", true},
      {{"?"}, "what", "is this?", true},
      // Only ASCII letters fold; other bytes must be the same.
      {{"\xc3\xa9"}, "caf\xc3\xa9", std::nullopt, true},
      {{"\xc3\xa9"}, "CAF\xc3\x89", std::nullopt, false},
      {{}, "anything", std::nullopt, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packages::matches_every_word(c.words, c.name, c.description), c.matches)
        << c.name << " / " << c.description.value_or("-") << " / " << c.words.size();
  EXPECT_EQ(packages::ascii_lower("MuPDF-1.2_X \xc3\x89"), "mupdf-1.2_x \xc3\x89");
}
