/*
 * Checks how groupadd and useradd commands are picked out of free text, such as a README, and
 * turned into lists of words. The tests go from small to large: account_command judges one line,
 * account_commands gathers and orders those of a whole text, and recipe_account_commands does so
 * for the files of a recipe in a temporary directory. account_command_text goes the other way,
 * from words to a line for the shell.
 */
#include "packages/branch/accounts.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using packages::AccountCommand;
using Words = std::vector<std::string>;

TEST(AccountCommand, EachFormWithPlainAndQuotedWords) {
  // Blanks around the command, one leading # or $ and a carriage return at the end are dropped,
  // and so are the quotes around a word. The words keep their order, and an empty quoted word
  // stays as an empty word.
  struct Case {
    const char *line;
    AccountCommand::Kind kind;
    const char *name;
    Words words;
  } cases[] = {
      {"groupadd mpd", AccountCommand::Kind::group, "mpd", {"groupadd", "mpd"}},
      {"groupadd -g 215 mpd", AccountCommand::Kind::group, "mpd", {"groupadd", "-g", "215", "mpd"}},
      {"  # groupadd -r -g 215 mpd", AccountCommand::Kind::group, "mpd",
       {"groupadd", "-r", "-g", "215", "mpd"}},
      {"\t$ groupadd -g '215' \"mpd\"\r", AccountCommand::Kind::group, "mpd",
       {"groupadd", "-g", "215", "mpd"}},
      {"#groupadd -g 215 mpd   ", AccountCommand::Kind::group, "mpd",
       {"groupadd", "-g", "215", "mpd"}},
      {"useradd mpd", AccountCommand::Kind::user, "mpd", {"useradd", "mpd"}},
      {"useradd -u 215 -g mpd -d /var/lib/mpd -s /bin/false mpd", AccountCommand::Kind::user,
       "mpd", {"useradd", "-u", "215", "-g", "mpd", "-d", "/var/lib/mpd", "-s", "/bin/false", "mpd"}},
      {"# useradd -r -M -u 253 -g 253 -G audio,video,253 -c \"Music Player Daemon\" _mpd",
       AccountCommand::Kind::user, "_mpd",
       {"useradd", "-r", "-M", "-u", "253", "-g", "253", "-G", "audio,video,253", "-c",
        "Music Player Daemon", "_mpd"}},
      {"useradd -m -c 'it is' -d '/home/a b' a.b-c", AccountCommand::Kind::user, "a.b-c",
       {"useradd", "-m", "-c", "it is", "-d", "/home/a b", "a.b-c"}},
      {"useradd -c '' -m x", AccountCommand::Kind::user, "x", {"useradd", "-c", "", "-m", "x"}},
  };
  for (const Case &c : cases) {
    std::optional<AccountCommand> command = packages::account_command(c.line);
    ASSERT_TRUE(command) << c.line;
    EXPECT_EQ(command->kind, c.kind) << c.line;
    EXPECT_EQ(command->name, c.name) << c.line;
    EXPECT_EQ(command->words, c.words) << c.line;
  }
}

TEST(AccountCommand, AnyOtherLineOrOptionIsLeftAlone) {
  // A line is taken whole or not at all: a good groupadd followed by ; or && is refused, not cut
  // short. So is whatever a shell would expand, and a word quoted only in part. A # may touch the
  // command, as the test above shows, but a $ must have a blank after it, and a second # is one
  // too many.
  const char *lines[] = {
      "groupadd",
      "groupadd -g 215",
      "groupadd -g mpd mpd",           // GID not a number
      "groupadd -g215 mpd",            // joined option
      "groupadd -f mpd",               // an option of no form
      "groupadd -g 215 -g 216 mpd",    // twice
      "groupadd --gid 215 mpd",
      "groupadd -g 215 mpd audio",     // two names
      "groupadd -g 215 mpd; rm -rf /",
      "groupadd -g 215 mpd && useradd mpd",
      "groupadd -g $GID mpd",
      "groupadd -g `id -g` mpd",
      "groupadd -g \"$(echo 215)\" mpd",
      "groupadd -g 215 'mpd",          // unterminated
      "groupadd -g 215 m'p'd",         // quoted in part
      "useradd -c 'it'\"'\"'s' x",
      "groupadd -g 215 -mpd",
      "groupadd -g 215 9mpd",
      "groupadd -g 12345678901 mpd",   // too long for an id
      "groupadd -g 215 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",  // 33 bytes
      "useradd -o -u 0 evil",          // -o: not of the form
      "useradd -p hash evil",
      "useradd -m -M evil",
      "useradd -d relative evil",
      "useradd -s bin/sh evil",
      "useradd -c 'a:b' evil",
      "useradd -G audio, evil",
      "useradd -G ,audio evil",
      "useradd -G audio,,video evil",
      "useradd -u 215 -g mpd -d /var/lib/mpd -s /bin/false",  // no name after the values
      "useradd -c \"a\\\"b\" evil",
      "useradd -c \"tab\there\" evil",
      "sudo groupadd mpd",
      "echo \"groupadd -g 215 mpd\"",
      "## groupadd -g 215 mpd",
      "$groupadd -g 215 mpd",
      "groupaddx -g 215 mpd",
      "groupadd\t-g\x01 215 mpd",
      "To run mpd, groupadd -g 215 mpd first.",
      "",
  };
  for (const char *line : lines)
    EXPECT_FALSE(packages::account_command(line)) << line;
}

TEST(AccountCommands, GroupsFirstThenUsersEachOnceAsTheyFirstCame) {
  // Six lines are commands and two fall away: group mpd with 216 and user mpd with 999 come after
  // a first of the same kind and name. Group mpd and user mpd both stay, as they differ in kind.
  // Groups lead because useradd -g mpd needs the group to exist.
  std::vector<AccountCommand> commands = packages::account_commands(
      "Run these first:\n"
      "  useradd -u 215 -g mpd mpd\n"
      "  groupadd -g 215 mpd\n"
      "# groupadd -g 216 mpd\n"
      "  groupadd audio\n"
      "  useradd -u 999 mpd\n"
      "  useradd mpd-extra\n");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].words, (Words{"groupadd", "-g", "215", "mpd"}));
  EXPECT_EQ(commands[1].words, (Words{"groupadd", "audio"}));
  EXPECT_EQ(commands[2].words, (Words{"useradd", "-u", "215", "-g", "mpd", "mpd"}));
  EXPECT_EQ(commands[3].name, "mpd-extra");
}

TEST(AccountCommands, TheTextShownQuotesWhatIsNotPlain) {
  std::optional<AccountCommand> command =
      packages::account_command("useradd -c \"Music Player's\" -d /var/lib/mpd -g mpd mpd");
  ASSERT_TRUE(command);
  // Inside single quotes nothing can be escaped, so the apostrophe closes them, stands as \' and
  // opens them again.
  EXPECT_EQ(packages::account_command_text(*command),
            "useradd -c 'Music Player'\\''s' -d /var/lib/mpd -g mpd mpd");
  command = packages::account_command("useradd -c '' x");
  ASSERT_TRUE(command);
  // Without the '' the shell would take x as the comment and find no user name.
  EXPECT_EQ(packages::account_command_text(*command), "useradd -c '' x");
}

using RecipeAccounts = TempDirTest;

TEST_F(RecipeAccounts, TheReadmeThenTheSlackBuildAndAMissingFileAddsNone) {
  write("README", "groupadd -g 215 mpd\n");
  write("mpd.SlackBuild",
        "#!/bin/sh\n# useradd -u 215 -g mpd mpd\nif ! grep -q ^mpd: /etc/group; then\n"
        "  echo \"  groupadd -g 215 mpd\"\nfi\n    groupadd -g 216 extra\n");
  std::vector<AccountCommand> commands = packages::recipe_account_commands(dir_ + "/", "mpd");
  // The README gives group mpd, the script user mpd and group extra. The echo line adds nothing,
  // as it does not begin with a command.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].name, "mpd");
  EXPECT_EQ(commands[1].name, "extra");
  EXPECT_EQ(commands[2].kind, AccountCommand::Kind::user);
  // There is no other.SlackBuild, so only the README's group is left.
  EXPECT_TRUE(packages::recipe_account_commands(dir_ + "/", "other").size() == 1);
  EXPECT_TRUE(packages::recipe_account_commands(dir_ + "/none/", "mpd").empty());
}

}  // namespace
