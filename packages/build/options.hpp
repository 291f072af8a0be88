// Saved build options: the variables an administrator wants every build of
// one package to get, kept in OPTIONS_DIR/NAME, one VAR=VALUE a line, in
// the order given; when a VAR is given twice, the last one counts.
//
// VAR is a shell variable name (a letter or "_", then letters, digits and
// "_") and none of the variables pkgkiln or the shell sets for every build
// (reserved_variables); VALUE is any bytes but a line end (a line feed or
// a carriage return). The options reach a build run as root, so the file
// must be such that only root can change it, and so must the directory
// that holds it and every directory above it (runtime/rootonly.hpp). The
// file is read by the line ends of the line reader (a carriage return and
// a line feed is one line end, so a file edited elsewhere reads as it
// shows); a line that is neither blank nor such a VAR=VALUE refuses the
// options, and so every build of the package, with
// "OPTIONS_DIR/NAME:N: not an option: LINE" (LINE with every byte but
// printable ASCII written \xHH).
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
  // or its directory, or the line that is not an option; there are then
  // no assignments.
  std::string refusal;
};

// The options saved for NAME; none when there is no such file.
SavedOptions saved_options(const std::string &OPTIONS_DIR, const std::string &NAME);

// Whether something is saved for NAME: OPTIONS_DIR/NAME is there, whatever
// it is (for the options of a package gone from the branch).
bool has_saved_options(const std::string &OPTIONS_DIR, const std::string &NAME);

// Why the build of NAME cannot have assignments in its environment, the
// kernel's limits for what a program is started with (runtime/shell.hpp)
// being what they are; empty when it can:
//   Refusing NAME: the option VAR is longer than the kernel takes in a
//   build's environment (N bytes).
//   Refusing NAME: its options are longer than the kernel takes in a
//   build's environment.
std::string environment_fault(const std::string &NAME, const std::vector<std::string> &assignments);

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
