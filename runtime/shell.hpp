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
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace runtime {

// The raw wait status of the shell; 127 as exit status when "/bin/sh" could
// not be executed; -1 when no process could be created or waited for; 1 for
// an empty command line, which is not run.
int run_command(const std::string &command_line);

// The wait status of the shell process pid, waiting again when the wait is
// interrupted; -1 when it cannot be waited for.
int wait_for_shell(pid_t pid);

// Whether a result of run_command is a normal exit with status 0.
bool command_succeeded(int result);

// value quoted so that the shell takes it as literal text: enclosed in single
// quotes, each single quote inside written as '\''.
std::string shell_word(std::string_view value);

}  // namespace runtime
