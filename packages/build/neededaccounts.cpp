#include "packages/build/neededaccounts.hpp"

#include <optional>
#include <string_view>

#include "runtime/console.hpp"
#include "runtime/linereader.hpp"
#include "runtime/shell.hpp"
#include "runtime/text.hpp"

namespace packages {

namespace {

constexpr const char *group_file = "/etc/group";
constexpr const char *user_file = "/etc/passwd";

std::string_view kind_word(AccountCommand::Kind kind) {
  return kind == AccountCommand::Kind::group ? "group" : "user";
}

// Whether the system has the group or user of command: a line of
// /etc/group or /etc/passwd that begins with its name and ":". These files
// are where groupadd and useradd write, read here as they are (the
// program is linked statically, so the C library's lookups, which load
// the system's own modules, are not used). A file that cannot be read
// counts as lacking it: the command then says whether it is there.
bool system_has(const AccountCommand &command) {
  std::optional<std::string> database = runtime::read_plain_file(
      command.kind == AccountCommand::Kind::group ? group_file : user_file);
  if (!database)
    return false;
  std::string entry = command.name + ":";
  for (std::string_view line : runtime::text_lines(*database)) {
    if (line.starts_with(entry))
      return true;
  }
  return false;
}

// What identifies the group or user of command among others.
std::string key_of(const AccountCommand &command) {
  return std::string(kind_word(command.kind)) + " " + command.name;
}

}  // namespace

std::vector<AccountCommand> missing_accounts(const std::vector<AccountCommand> &commands) {
  std::vector<AccountCommand> missing;
  for (const AccountCommand &command : commands) {
    if (!system_has(command))
      missing.push_back(command);
  }
  return missing;
}

void say_needed(const std::string &NAME, const std::vector<AccountCommand> &missing) {
  for (const AccountCommand &command : missing)
    runtime::console_line(NAME + " needs the " + std::string(kind_word(command.kind)) + " " +
                          command.name + ": " + account_command_text(command));
}

bool make_accounts(const std::vector<AccountCommand> &missing, std::set<std::string> &failed) {
  for (const AccountCommand &command : missing) {
    if (failed.contains(key_of(command)))
      return false;
    if (system_has(command))
      continue;  // made for a package before this one
    if (!runtime::command_succeeded(runtime::run_program(command.words))) {
      runtime::console_line("Could not create the " + std::string(kind_word(command.kind)) + " " +
                            command.name + ".");
      failed.insert(key_of(command));
      return false;
    }
  }
  return true;
}

}  // namespace packages
