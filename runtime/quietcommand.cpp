#include "runtime/quietcommand.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/writeall.hpp"

extern char **environ;

namespace runtime {

namespace {

// Starts /bin/sh -c command_line in a process group of its own; the process
// id, or -1 when it could not be started, with 127 in exec_status when it
// was the exec that failed.
pid_t start_quietly(const std::string &command_line, int output_fd, int &exec_status) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0)
    return -1;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The file actions fail for a descriptor that is not open, or without
  // memory: then nothing runs. The attribute setters fail only for invalid
  // values, which these are not.
  int error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0)
    error = posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  if (error == 0)
    error = posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD})
    sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETSIGMASK);
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command_line.c_str()), nullptr};
  pid_t pid = -1;
  bool spawned = false;
  if (error == 0) {
    error = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    spawned = true;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0)
    return pid;
  if (!spawned)
    return -1;  // no descriptor to give it, or no memory for the actions
  // As for the shell runner: a failed exec is reported after the child
  // ended with status 127; only a child that could not be made gives -1.
  if (error != EAGAIN && error != ENOMEM)
    exec_status = W_EXITCODE(127, 0);
  return -1;
}

// Waits until pid has ended without reaping it; false when it is no child
// to wait for.
bool wait_unreaped(pid_t pid) {
  siginfo_t info;
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

}  // namespace

int QuietRunner::run(const std::string &command_line, int output_fd) {
  pid_t pid = -1;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_)
      return -1;
    int exec_status = -1;
    pid = start_quietly(command_line, output_fd, exec_status);
    if (pid < 0)
      return exec_status;
    running_ = pid;
  }
  return wait_and_reap(pid);
}

int QuietRunner::wait_and_reap(pid_t pid) {
  bool ended = wait_unreaped(pid);
  {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = -1;
  }
  if (!ended)
    return -1;
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid)
      return status;
    if (errno != EINTR)
      return -1;
  }
}

void QuietRunner::end() {
  std::lock_guard<std::mutex> hold(lock_);
  ended_ = true;
  if (running_ > 0) {
    // Fails only when the whole group has gone already: nothing to end.
    (void)::kill(-running_, SIGTERM);
  }
}

void QuietRunner::wait_until_ended() {
  // Held while waiting: the thread that ran the command reaps it only
  // after this, so the process id waited for is still the command's.
  std::lock_guard<std::mutex> hold(lock_);
  if (running_ > 0)
    (void)wait_unreaped(running_);  // false only when it is gone already
}

QuietOutput::QuietOutput() {
  fd_ = ::memfd_create("quiet-output", MFD_CLOEXEC);
  kept_ = fd_ >= 0;
  if (!kept_)
    fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);  // -1 too: the commands then cannot start
}

QuietOutput::~QuietOutput() {
  if (fd_ >= 0)
    (void)::close(fd_);  // a file in memory, or /dev/null: nothing to lose
}

void QuietOutput::write(std::string_view text) {
  // Only ever read back by text(): a write that fails leaves it shorter.
  if (kept_)
    (void)write_all(fd_, text);
}

std::string QuietOutput::text(std::size_t limit) const {
  if (!kept_)
    return "(the output could not be kept)\n";
  std::string text;
  char block[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd_, block, sizeof block, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;  // the end, or a file in memory that cannot be read: what was read stands
    at += n;
    std::size_t room = limit > text.size() ? limit - text.size() : 0;
    text.append(block, std::min(room, static_cast<std::size_t>(n)));
  }
  if (static_cast<std::size_t>(at) > text.size())
    text += "\n(" + std::to_string(static_cast<std::size_t>(at) - text.size()) +
            " more bytes not kept)\n";
  return text;
}

}  // namespace runtime
