#include "runtime/shell.hpp"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/console.hpp"
#include "runtime/signals.hpp"
#include "runtime/termination.hpp"

extern char **environ;

namespace runtime {

namespace {

// Starts /bin/sh -c command_line; the process id, or -1 when the shell could
// not be started, with 127 in exec_status when it was the exec that failed.
pid_t start_shell(const std::string &command_line, const CommandSignals &signals,
                  int &exec_status) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0)
    return -1;
  sigset_t defaults = signals.child_defaults();
  // The attribute setters fail only for invalid values, which these are not.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &signals.old_mask());
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command_line.c_str()), nullptr};
  pid_t pid = -1;
  int error = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (error == 0)
    return pid;
  // posix_spawn reports a failed exec after the child has ended with status
  // 127; only a child that could not be created at all gives -1.
  if (error != EAGAIN && error != ENOMEM)
    exec_status = W_EXITCODE(127, 0);
  return -1;
}

// Runs command_line in the shell with the signal state of system(3); the
// wait status.
int run_shell(const std::string &command_line) {
  CommandSignals signals;
  int exec_status = -1;
  pid_t pid = start_shell(command_line, signals, exec_status);
  if (pid < 0)
    return exec_status;
  return wait_for_shell(pid);
}

}  // namespace

int wait_for_shell(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid)
      return status;
    if (errno != EINTR)
      return -1;
  }
}

int run_command(const std::string &command_line) {
  if (command_line.empty())
    return 1;
  end_if_signalled();
  console_flush();
  int status = run_shell(command_line);
  end_if_signalled(status);
  return status;
}

bool command_succeeded(int result) {
  return result != -1 && WIFEXITED(result) && WEXITSTATUS(result) == 0;
}

std::string shell_word(std::string_view value) {
  std::string word = "'";
  for (char c : value) {
    if (c == '\'')
      word += "'\\''";
    else
      word += c;
  }
  word += '\'';
  return word;
}

}  // namespace runtime
