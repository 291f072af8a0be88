// The I/O failure report: how every failed file or console operation ends
// the program.
//
// The report goes to standard error:
//   An unhandled exception occurred at $<code position>:
//   EInOutError: <message for the error number>
//     $<code position>
//   <empty line>
// Console output written before the failure is passed on first, what a
// leftover guard holds is removed (runtime/termination.hpp), and the
// program exits with status 217 without running any later step.
#pragma once

namespace runtime {

// The message the report gives for a system error number ("File not found",
// "Access denied", ...), or nullptr for a number outside the report's table.
const char *io_failure_message(int error_number);

// Reports the failure named by error_number and ends the program.
[[noreturn]] void io_failure(int error_number);

// Ends the program for memory that could not be had: the same report shape,
// "EOutOfMemory: Out of memory", exit status 203.
[[noreturn]] void out_of_memory();

}  // namespace runtime
