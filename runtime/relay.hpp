// The output relay: a command's standard output and standard error, each
// through a pipe of its own, passed on as they come to the program's own
// standard output and standard error, and both, in the order they are
// read, to a log file (runtime/logfile.hpp).
//
// The relay ends when the command's process has ended (it learns that from
// the child-termination signal, which must be blocked while it runs, as
// runtime/signals.hpp has it): what the command wrote until then is passed
// on, and whatever it left running writes into closed pipes. Output that
// cannot be passed on to one of the program's streams (a closed pipe, a
// full disk) is still logged; a log that cannot be written takes nothing
// from the streams. A quiet relay passes nothing on to the program's
// streams: the log alone gets the output.
//
// Relays may run at once on several threads, each for a child of its own;
// the one child-termination signal that tells of several ended children is
// read by one of them, so each also looks for its child's end ten times a
// second.
#pragma once

#include <sys/types.h>

#include "runtime/logfile.hpp"

namespace runtime {

class OutputRelay {
public:
  // Makes the pipes. When they cannot be had the relay is not ready: the
  // command then writes to the program's streams itself, and the log
  // records the failure.
  explicit OutputRelay(LogFile &log, bool quiet = false);
  ~OutputRelay();
  OutputRelay(const OutputRelay &) = delete;
  OutputRelay &operator=(const OutputRelay &) = delete;

  bool ready() const { return output_[0] >= 0; }
  // What the command's standard output and standard error are to be.
  int output_end() const { return output_[1]; }
  int error_end() const { return error_[1]; }

  // Once the command has started: the program's copies of its ends closed.
  void started();

  // Passes output on until the process pid has ended and gives its wait
  // status (-1 when it cannot be waited for).
  int relay_until_end(pid_t pid);

private:
  bool pass_on(int &from, int to, bool &to_open);
  void drain(int &from, int to, bool &to_open);

  LogFile &log_;
  int output_[2] = {-1, -1};
  int error_[2] = {-1, -1};
  bool stdout_open_ = true;
  bool stderr_open_ = true;
};

}  // namespace runtime
