#include "runtime/relay.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/shell.hpp"
#include "runtime/writeall.hpp"

namespace runtime {

namespace {

constexpr std::size_t block_size = 65536;
// How long the relay waits for output before it looks whether the child
// has ended, in milliseconds.
constexpr int end_check_interval = 100;

// Closes a descriptor of the relay's own and marks it gone; nothing was
// written through a read end, and a write end's data is in the pipe.
void close_end(int &fd) {
  if (fd >= 0)
    (void)::close(fd);
  fd = -1;
}

// A pipe whose read end does not block, both ends closed on exec.
bool make_pipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return false;
  if (::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0)
    return true;
  close_end(ends[0]);
  close_end(ends[1]);
  return false;
}

// A descriptor that is readable once a child has ended, or -1 (the relay
// then waits for the pipes' end instead).
int child_signal_fd() {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  return ::signalfd(-1, &child, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Whether pid has ended, its wait status then in status; the pending
// child-termination signals are taken first.
bool has_ended(int signals, pid_t pid, int &status) {
  struct signalfd_siginfo info;
  while (::read(signals, &info, sizeof info) > 0) {
  }
  pid_t got = ::waitpid(pid, &status, WNOHANG);
  if (got == pid)
    return true;
  if (got < 0 && errno != EINTR) {
    status = -1;  // no such child: nothing to wait for
    return true;
  }
  return false;
}

}  // namespace

OutputRelay::OutputRelay(LogFile &log, bool quiet)
    : log_(log), stdout_open_(!quiet), stderr_open_(!quiet) {
  if (make_pipe(output_) && make_pipe(error_))
    return;
  log_.fail(errno);
  close_end(output_[0]);
  close_end(output_[1]);
}

OutputRelay::~OutputRelay() {
  for (int *fd : {&output_[0], &output_[1], &error_[0], &error_[1]})
    close_end(*fd);
}

void OutputRelay::started() {
  close_end(output_[1]);
  close_end(error_[1]);
}

// One read of what the pipe holds, passed on; at its end the pipe is
// closed. True when something was read.
bool OutputRelay::pass_on(int &from, int to, bool &to_open) {
  char block[block_size];
  ssize_t n;
  do
    n = ::read(from, block, sizeof block);
  while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN)
    return false;
  if (n <= 0) {
    close_end(from);
    return false;
  }
  log_.write(std::string_view(block, static_cast<std::size_t>(n)));
  if (to_open && write_all(to, std::string_view(block, static_cast<std::size_t>(n))) != 0)
    to_open = false;
  return true;
}

// Everything the pipe still holds, once the command has ended.
void OutputRelay::drain(int &from, int to, bool &to_open) {
  while (from >= 0 && pass_on(from, to, to_open)) {
  }
  close_end(from);
}

int OutputRelay::relay_until_end(pid_t pid) {
  int signals = child_signal_fd();
  int status = -1;
  bool ended = false;
  while (!ended && (signals >= 0 || output_[0] >= 0 || error_[0] >= 0)) {
    struct pollfd fds[3] = {{output_[0], POLLIN, 0}, {error_[0], POLLIN, 0}, {signals, POLLIN, 0}};
    int ready = ::poll(fds, 3, end_check_interval);
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      break;  // poll fails only without memory: wait for the command plainly
    }
    if (fds[0].revents != 0)
      (void)pass_on(output_[0], STDOUT_FILENO, stdout_open_);
    if (fds[1].revents != 0)
      (void)pass_on(error_[0], STDERR_FILENO, stderr_open_);
    // No signal may have come for this child: another thread's relay can
    // have read the one that told of it.
    if (fds[2].revents != 0 || ready == 0)
      ended = has_ended(signals, pid, status);
  }
  close_end(signals);
  if (!ended)
    status = wait_for_shell(pid);
  drain(output_[0], STDOUT_FILENO, stdout_open_);
  drain(error_[0], STDERR_FILENO, stderr_open_);
  return status;
}

}  // namespace runtime
