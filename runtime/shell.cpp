#include "runtime/shell.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/console.hpp"
#include "runtime/jobs.hpp"
#include "runtime/relay.hpp"
#include "runtime/signals.hpp"
#include "runtime/termination.hpp"

extern char **environ;

namespace runtime {

namespace {

// The name of a NAME=VALUE entry, with its "=".
std::string_view variable_of(std::string_view entry) {
  std::size_t equals = entry.find('=');
  return equals == std::string_view::npos ? entry : entry.substr(0, equals + 1);
}

// The file actions that make the relay's pipes the shell's standard output
// and error; false when they cannot be had.
bool relay_actions(posix_spawn_file_actions_t &actions, const OutputRelay &relay) {
  if (posix_spawn_file_actions_init(&actions) != 0)
    return false;
  if (posix_spawn_file_actions_adddup2(&actions, relay.output_end(), STDOUT_FILENO) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, relay.error_end(), STDERR_FILENO) == 0)
    return true;
  posix_spawn_file_actions_destroy(&actions);
  return false;
}

// How a program is found: at the path given, or by the PATH.
enum class Lookup { path, search };

// Starts argv[0] (argv ends with nullptr); the process id, or -1 when it
// could not be started, with 127 in exec_status when it was the exec that
// failed.
pid_t start_program(char *const *argv, Lookup lookup, const CommandSignals &signals,
                    const posix_spawn_file_actions_t *actions, char *const *envp,
                    int &exec_status) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0)
    return -1;
  sigset_t defaults = signals.child_defaults();
  // The attribute setters fail only for invalid values, which these are not.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &signals.old_mask());
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int error = lookup == Lookup::search ? posix_spawnp(&pid, argv[0], actions, &attr, argv, envp)
                                       : posix_spawn(&pid, argv[0], actions, &attr, argv, envp);
  posix_spawnattr_destroy(&attr);
  if (error == 0)
    return pid;
  // posix_spawn reports a failed exec after the child has ended with status
  // 127; only a child that could not be created at all gives -1.
  if (error != EAGAIN && error != ENOMEM)
    exec_status = W_EXITCODE(127, 0);
  return -1;
}

// Runs command_line in the shell with the signal state of system(3) and
// the extras; the wait status.
int run_shell(const std::string &command_line, const CommandExtras &extras) {
  Environment environment(extras.environment);
  CommandSignals signals;
  std::optional<OutputRelay> relay;
  posix_spawn_file_actions_t actions;
  bool relayed = false;
  if (extras.log != nullptr) {
    relay.emplace(*extras.log, extras.quiet);
    relayed = relay->ready() && relay_actions(actions, *relay);
    if (relay->ready() && !relayed)
      extras.log->fail(ENOMEM);  // the file actions fail only without memory
  }
  int exec_status = -1;
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command_line.c_str()), nullptr};
  pid_t pid = start_program(argv, Lookup::path, signals, relayed ? &actions : nullptr,
                            environment.envp(), exec_status);
  if (relayed)
    posix_spawn_file_actions_destroy(&actions);
  if (relay)
    relay->started();
  if (pid < 0)
    return exec_status;
  return relayed ? relay->relay_until_end(pid) : wait_for_shell(pid);
}

}  // namespace

Environment::Environment(const std::vector<std::string> &variables) {
  for (char **entry = environ; *entry != nullptr; ++entry) {
    std::string_view name = variable_of(*entry);
    bool replaced = false;
    for (const std::string &variable : variables)
      replaced = replaced || variable_of(variable) == name;
    if (!replaced)
      entries_.emplace_back(*entry);
  }
  entries_.insert(entries_.end(), variables.begin(), variables.end());
  for (std::string &entry : entries_)
    pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

std::size_t Environment::exec_size() const {
  std::size_t size = pointers_.size() * sizeof(char *);
  for (const std::string &entry : entries_)
    size += entry.size() + 1;
  return size;
}

std::size_t exec_string_limit() {
  long page = ::sysconf(_SC_PAGESIZE);
  return 32 * static_cast<std::size_t>(page > 0 ? page : 4096);
}

bool fits_exec_limit(const std::vector<std::string> &variables, std::size_t command_size) {
  long limit = ::sysconf(_SC_ARG_MAX);
  Environment environment(variables);
  // "/bin/sh", "-c" and the command line, with their pointers.
  std::size_t arguments = sizeof "/bin/sh" + sizeof "-c" + command_size + 4 * sizeof(char *);
  return limit <= 0 || environment.exec_size() + arguments <= static_cast<std::size_t>(limit);
}

int wait_for_shell(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid)
      return status;
    if (errno != EINTR)
      return -1;
  }
}

int run_command(const std::string &command_line) { return run_command(command_line, {}); }

int run_command(const std::string &command_line, const CommandExtras &extras) {
  if (command_line.empty())
    return 1;
  end_if_signalled();
  console_flush();
  int status = run_shell(command_line, extras);
  end_if_signalled(status);
  return status;
}

int run_program(const std::vector<std::string> &words) {
  if (words.empty())
    return 1;
  end_if_signalled();
  console_flush();
  std::vector<char *> argv;
  for (const std::string &word : words)
    argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  int status = -1;
  {
    CommandSignals signals;
    pid_t pid = start_program(argv.data(), Lookup::search, signals, nullptr, environ, status);
    if (pid >= 0)
      status = wait_for_shell(pid);
  }
  end_if_signalled(status);
  return status;
}

std::vector<int> run_commands(const std::vector<std::string> &command_lines,
                              std::size_t at_once) {
  std::vector<int> statuses(command_lines.size(), -1);
  end_if_signalled();
  console_flush();
  {
    Environment environment({});
    CommandSignals signals;
    // Each shell is waited for by its own pid, on the thread that started
    // it: a wait for any child would take those of the program's other
    // threads (a plan's builds side by side) from them.
    Jobs shells(command_lines.size(), [&](std::size_t i) {
      if (command_lines[i].empty()) {
        statuses[i] = 1;
        return;
      }
      int exec_status = -1;
      char sh[] = "/bin/sh";
      char dash_c[] = "-c";
      char *argv[] = {sh, dash_c, const_cast<char *>(command_lines[i].c_str()), nullptr};
      pid_t pid = start_program(argv, Lookup::path, signals, nullptr, environment.envp(),
                                exec_status);
      statuses[i] = pid < 0 ? exec_status : wait_for_shell(pid);
    }, std::max<std::size_t>(at_once, 1));
    shells.wait();
  }
  for (int status : statuses)
    end_if_signalled(status);
  return statuses;
}

bool command_succeeded(int result) {
  return result != -1 && WIFEXITED(result) && WEXITSTATUS(result) == 0;
}

bool command_interrupted(int result) {
  return result != -1 && WIFSIGNALED(result) &&
         (WTERMSIG(result) == SIGINT || WTERMSIG(result) == SIGQUIT);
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
