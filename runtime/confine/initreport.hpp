// What the confined init tells the program through its report pipe: the
// step that failed (the call, the path it was given, and its error number),
// or the wait status of the build's shell. The init writes it with
// async-signal-safe calls only; the program reads it and turns a failed
// step into the refusal's reason.
#pragma once

#include <string>

namespace runtime {

// The strings are the program's own, prepared before the clone, so the
// pointers mean the same on both sides.
struct InitReport {
  bool failed;
  const char *call;
  const char *path;  // nullptr when the call was given none
  int error;
  int status;
};

// Writes report into the pipe report_fd.
void tell(int report_fd, const InitReport &report);

// Tells that call on path failed with errno, and ends the init with 127.
[[noreturn]] void give_up(int report_fd, const char *call, const char *path);

// The report read from the pipe; false when the pipe closed without one
// (the init was killed).
bool read_report(int report_fd, InitReport &report);

// The refusal's reason for a failed step: "CALL [PATH]: message".
std::string failed_step(const char *call, const char *path, int error);

}  // namespace runtime
