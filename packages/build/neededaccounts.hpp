// The users and groups the builds of a run need (packages/branch/accounts.hpp)
// that the system does not have: said, asked for and made.
//
// Each is said as "NAME needs the group G: COMMAND" or "NAME needs the user
// U: COMMAND", the command as it will run. Making one runs its command
// unconfined and without a shell, the words as read, the program found by
// the PATH (groupadd and useradd live in /usr/sbin on Slackware); one that
// fails says "Could not create the group G." or "Could not create the user
// U.".
#pragma once

#include <set>
#include <string>
#include <vector>

#include "packages/branch/accounts.hpp"

namespace packages {

// What a plan settled for all its packages before its builds.
struct AccountsDone {
  bool asked = false;                     // the plan said and asked for them
  std::set<std::string> refused = {};     // packages whose users or groups could not be made
};

// The commands among commands whose group or user the system lacks.
std::vector<AccountCommand> missing_accounts(const std::vector<AccountCommand> &commands);

// Says what NAME needs: a line for each of missing.
void say_needed(const std::string &NAME, const std::vector<AccountCommand> &missing);

// Makes each of missing that the system still lacks, in order, until one
// fails (a user made with a group that could not be is no use); a group or
// user in failed (one whose command failed before) is not tried again, and
// one that fails now is added to it. True when every one is there.
bool make_accounts(const std::vector<AccountCommand> &missing, std::set<std::string> &failed);

// The question after the lines, and what force-install says instead.
inline constexpr const char *create_question = "Create them? (y|n)";
inline constexpr const char *not_created = "Not created: run them first, or use install.";

}  // namespace packages
