// The shell runner: runs one command line through "/bin/sh" -c and waits
// for it, the way system(3) does, and the shell word quoting by which values
// are placed into command lines.
//
// While the command runs the program ignores the interrupt and quit signals
// and blocks the child-termination signal, so an interrupt at the terminal
// stops the command and not the program; the command itself starts with the
// program's own dispositions and mask. Pending console output is passed on
// before the command starts. Before and after each command, a run that is
// to end by a signal while a leftover guard lives ends
// (runtime/termination.hpp).
//
// A command may be given extras: variables of its own in its environment,
// each in place of the program's variable of that name (values are never
// shell text), and a log that receives its standard output and standard
// error as they come, through the output relay (runtime/relay.hpp), while
// the program's own streams still get them, unless it is to be quiet: then
// the log alone gets them.
//
// A program may also be run without a shell, its words given one by one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "runtime/logfile.hpp"

namespace runtime {

struct CommandExtras {
  std::vector<std::string> environment;  // NAME=VALUE each
  LogFile *log = nullptr;                // open, or nullptr for none
  bool quiet = false;                    // the output to the log only (a log must be given)
};

// The environment of a command: the program's, less the variables that
// variables (NAME=VALUE each) sets, then those, in their order; as execve
// takes it.
class Environment {
public:
  explicit Environment(const std::vector<std::string> &variables);
  Environment(const Environment &) = delete;
  Environment &operator=(const Environment &) = delete;

  char *const *envp() const { return pointers_.data(); }
  // What execve(2) counts of it: each entry with its NUL and its pointer.
  std::size_t exec_size() const;

private:
  std::vector<std::string> entries_;
  std::vector<char *> pointers_;
};

// Runs each of command_lines as run_command runs one (no extras), up to
// at_once of them at the same time, and waits for all; their wait statuses
// in their order. For commands that neither read the console nor depend on
// one another (checks of many signatures).
std::vector<int> run_commands(const std::vector<std::string> &command_lines,
                              std::size_t at_once);
// The longest string, its NUL included, the kernel takes as one argument or
// variable of a program it starts (MAX_ARG_STRLEN, 32 pages).
std::size_t exec_string_limit();

// Whether a command line of up to command_size bytes run with variables
// (as Environment makes its environment) stays within the kernel's limit
// on a program's arguments and environment together (sysconf ARG_MAX).
bool fits_exec_limit(const std::vector<std::string> &variables, std::size_t command_size = 4096);

// The raw wait status of the shell; 127 as exit status when "/bin/sh" could
// not be executed; -1 when no process could be created or waited for; 1 for
// an empty command line, which is not run.
int run_command(const std::string &command_line);
int run_command(const std::string &command_line, const CommandExtras &extras);

// Runs the program words[0], found by the PATH of the program's
// environment, with the rest of words as its arguments and no shell
// between, in the signal state of run_command; the wait status as
// run_command gives it (127 as exit status when it could not be executed).
int run_program(const std::vector<std::string> &words);

// The wait status of the shell process pid, waiting again when the wait is
// interrupted; -1 when it cannot be waited for.
int wait_for_shell(pid_t pid);

// Whether a result of run_command is a normal exit with status 0.
bool command_succeeded(int result);

// Whether a result of run_command says the command was ended by an
// interrupt or a quit from the terminal (SIGINT, SIGQUIT).
bool command_interrupted(int result);

// value quoted so that the shell takes it as literal text: enclosed in single
// quotes, each single quote inside written as '\''.
std::string shell_word(std::string_view value);

}  // namespace runtime
