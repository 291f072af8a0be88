/*
 * Checks that short_description finds the text in parentheses on a package's first "name:" line,
 * and gives nullopt when that line has another form. The table runs through one loop, with pandoc
 * as the package asked for.
 */
#include "packages/branch/slackdesc.hpp"

#include <gtest/gtest.h>

namespace {

// Comment lines, an empty line and the ruler, none of which begins with a package name: they must
// be skipped before a description, and give none when they stand alone.
const std::string head =
    "# HOW TO EDIT THIS FILE:\n"
    "# The \"handy ruler\" below makes it easier to edit a package description.\n"
    "\n"
    "      |-----handy-ruler------------------------------------------------------|\n";

}  // namespace

TEST(SlackDesc, TheTextBetweenTheParenthesesOfTheFirstNameLine) {
  struct Case {
    std::string content;
    std::optional<std::string> description;
  } cases[] = {
      {head + "pandoc: pandoc (universal document converter)\npandoc:\npandoc: Pandoc is...\n",
       "universal document converter"},
      {"pandoc: pandoc (no line end)", "no line end"},
      {"pandoc: pandoc (crlf and blanks) \t\r\npandoc:\r\n", "crlf and blanks"},
      {"pandoc: pandoc (a (nested) note)\n", "a (nested) note"},
      {"pandoc: pandoc (a * and a ?)\n", "a * and a ?"},
      // Only the first line of the package's own name counts.
      {"other: other (not ours)\npandoc: pandoc (ours)\n", "ours"},
      {"pandoc:\npandoc: pandoc (too late)\n", std::nullopt},
      {"pandoc: Pandoc (another spelling)\n", std::nullopt},
      {"pandoc:  pandoc (two blanks)\n", std::nullopt},
      {"pandoc: pandoc-extra (another name)\n", std::nullopt},
      {"pandoc: pandoc (unclosed\n", std::nullopt},
      {"pandoc: pandoc (closed) and more\n", std::nullopt},
      {"pandoc: pandoc ()\n", std::nullopt},
      {"pandoc: pandoc\n", std::nullopt},
      {" pandoc: pandoc (indented)\n", std::nullopt},
      {"pandoc-lib: pandoc-lib (a longer name)\npandoc: pandoc (ours)\n", "ours"},
      {head, std::nullopt},
      {"", std::nullopt},
  };
  // The search does not go on after a first line that fails: "pandoc:" followed by a good line
  // still gives nullopt. Lines of other names are passed over, pandoc-lib among them.
  for (const Case &c : cases)
    EXPECT_EQ(packages::short_description(c.content, "pandoc"), c.description) << c.content;
}
