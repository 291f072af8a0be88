// Commands run quietly beside the program's own work, one at a time, from
// a thread other than the one that uses the console: "/bin/sh" -c
// COMMAND_LINE with standard input on /dev/null and standard output and
// standard error into a descriptor given (a file, never a pipe: nobody
// need read it while the command runs).
//
// Unlike the shell runner (runtime/shell.hpp) this touches neither the
// console nor the program's signal dispositions or mask. Each command runs
// in a process group of its own, with the signals of a run's end at their
// default disposition and none blocked, and is waited for by its process
// id alone. The thread that runs it must block the child-termination
// signal (runtime/jobs.hpp's JobsAside blocks every signal), so that the
// end of such a command never takes that signal from the shell runner's
// output relay.
//
// end(), from any thread, ends the command that runs (SIGTERM to its
// process group, so that what its shell started ends with it) and keeps
// any later one from starting. The process id a signal goes to is never
// one that was freed: a command is waited for without being reaped first,
// and reaped only once end() can no longer reach it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace runtime {

class QuietRunner {
public:
  QuietRunner() = default;
  QuietRunner(const QuietRunner &) = delete;
  QuietRunner &operator=(const QuietRunner &) = delete;

  // Runs command_line with its output into output_fd and waits for it;
  // the wait status, as the shell runner gives it (127 as exit status when
  // "/bin/sh" could not be executed). -1 when no process could be made,
  // and when end() came first: then nothing runs.
  int run(const std::string &command_line, int output_fd);

  // Ends the command that runs, now, and refuses every later one.
  void end();

  // After end(): returns once the command that ran has ended (it may not
  // yet be reaped), so that nothing it opens outlives the return.
  void wait_until_ended();

private:
  int wait_and_reap(pid_t pid);

  std::mutex lock_;
  pid_t running_ = -1;  // started, not yet reaped
  bool ended_ = false;
};

// The output of quiet commands, kept in memory (memfd_create(2)) for the
// program to read once they have ended. Where no such file can be had the
// output goes to /dev/null and text() says so.
class QuietOutput {
public:
  QuietOutput();
  ~QuietOutput();
  QuietOutput(const QuietOutput &) = delete;
  QuietOutput &operator=(const QuietOutput &) = delete;

  // What a command's standard output and standard error are to be.
  int fd() const { return fd_; }
  // Adds a text of the program's own after what the commands wrote.
  void write(std::string_view text);
  // Everything written so far, up to limit bytes; a note ends it when more
  // was written, or when nothing could be kept.
  std::string text(std::size_t limit) const;

private:
  int fd_ = -1;
  bool kept_ = false;  // a memory file, not /dev/null
};

}  // namespace runtime
