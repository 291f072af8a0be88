// Saved build options: the variables an administrator wants every build of
// one package to get, kept in OPTIONS_DIR/NAME, one VAR=VALUE a line, in
// the order given; when a VAR is given twice, the last one counts.
//
// VAR is a shell variable name (a letter or "_", then letters, digits and
// "_") and none of the variables pkgkiln or the shell sets for every build
// (reserved_variables); VALUE is any bytes but a line end (a line feed or
// a carriage return). The options reach a build run as root, so the file
// and the directory that holds it must be such that only root can change
// them (runtime/rootonly.hpp); lines a hand may have put there that are no
// such VAR=VALUE are passed over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace packages {

inline constexpr std::string_view reserved_variables[] = {
    "TAG",   "TMP", "OUTPUT",   "PATH",      "HOME",    "USER", "PWD",
    "OLDPWD", "IFS", "BASH_ENV", "SHELLOPTS", "BASHOPTS", "ENV"};

// Why VAR=VALUE may not be saved, in the words of the options command;
// empty when it may:
//   VAR is not a variable name.
//   VAR is set by pkgkiln for every build.
//   The value of VAR holds a line end.
// Without "=" the whole assignment is taken for VAR.
std::string option_fault(std::string_view assignment);

struct SavedOptions {
  std::vector<std::string> assignments;  // VAR=VALUE each, in order
  // "Refusing PATH: it may be changed by others than root." for the file
  // or its directory; there are then no assignments.
  std::string refusal;
};

// The options saved for NAME; none when there is no such file.
SavedOptions saved_options(const std::string &OPTIONS_DIR, const std::string &NAME);

// Saves assignments (each without fault) for NAME in place of what was
// saved, making OPTIONS_DIR and its parent (mode 0755) when missing. The
// refusal when OPTIONS_DIR may be changed by others than root (nothing is
// saved then), or empty. A failed file operation ends the program through
// the I/O failure report.
std::string save_options(const std::string &OPTIONS_DIR, const std::string &NAME,
                         const std::vector<std::string> &assignments);

// Removes the options saved for NAME; as save_options for the rest.
std::string clear_options(const std::string &OPTIONS_DIR, const std::string &NAME);

// The VAR of VAR=VALUE (all of assignment without "=").
std::string_view variable_of(std::string_view assignment);

// Whether one of assignments (VAR=VALUE each) sets VAR.
bool sets_variable(const std::vector<std::string> &assignments, std::string_view VAR);

// "VAR=VALUE VAR=VALUE": the assignments as the commands show them.
std::string options_text(const std::vector<std::string> &assignments);

}  // namespace packages
