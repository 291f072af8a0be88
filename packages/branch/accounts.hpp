// The users and groups a recipe needs: the lines of its README and its
// SlackBuild that run groupadd or useradd (after blanks, "#" or "$ "), in
// one of the forms
//   groupadd [-g GID] [-r] NAME
//   useradd [-u UID] [-g GROUP] [-G GROUP,...] [-d DIR] [-s SHELL]
//           [-c COMMENT] [-r] [-m|-M] NAME
// each option at most once and in any order before NAME, each word plain
// or quoted whole in single or double quotes. Anything else on such a line
// (another option, a second name, shell text such as ";", "$" or "`", a
// word quoted in part) leaves the line alone: pkgkiln then knows nothing of
// it. The words are taken as the shell would take them, quotes removed, so
// that the command can run without a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

struct AccountCommand {
  enum class Kind { group, user };
  Kind kind = Kind::group;
  std::string name;                // the group or user it makes
  std::vector<std::string> words;  // as it runs: "groupadd", "-g", "215", "mpd"
};

// The command of one line, when it is of one of the forms.
std::optional<AccountCommand> account_command(std::string_view line);

// The commands of a text, groups first, then users, each in the order of
// the text; a group or user named twice comes once, as it first came.
std::vector<AccountCommand> account_commands(std::string_view text);

// The commands of the package directory PATH (ending with "/"): its README
// and NAME.SlackBuild read together, the README first. A file that is
// missing or cannot be read adds none.
std::vector<AccountCommand> recipe_account_commands(const std::string &PATH,
                                                    const std::string &NAME);

// The command as pkgkiln shows it, "useradd -c 'Music Player' -g mpd mpd":
// its words separated by spaces, each that is not plain written as a
// shell word.
std::string account_command_text(const AccountCommand &command);

}  // namespace packages
