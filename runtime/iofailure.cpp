/*
 * Turns a system error number or a failed allocation into a report on standard error and ends the
 * process. The two public reporters take their own return address, so the position shown lies in
 * their caller, and hand it with a finished message line to report_and_exit. That passes on
 * pending console output, writes the report, removes leftovers and exits, in that order.
 */
#include "runtime/iofailure.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "runtime/console.hpp"
#include "runtime/termination.hpp"

namespace runtime {

const char *io_failure_message(int error_number) {
  switch (error_number) {
  case ENOENT:
    return "File not found";
  case EACCES: case EPERM: case EEXIST: case ENOTDIR: case EISDIR:
  case EROFS: case EBUSY: case ENOTEMPTY:
    return "Access denied";
  case ENAMETOOLONG:
    return "Invalid filename";
  case EMFILE: case ENFILE:
    return "Too many open files";
  case EBADF:
    return "Invalid file handle";
  case EIO: case EINTR: case EAGAIN: case ENOSPC: case EPIPE:
    return "Disk Full";
  default:
    // Null sends io_failure to strerror, so ETIMEDOUT, for one, still gets a text.
    return nullptr;
  }
}

namespace {

// Writes the whole report to standard error. A failure to write it is
// ignored: standard error is the last place left to say anything.
[[noreturn]] void report_and_exit(const void *where, const char *line2, int status) {
  console_pass_on_pending();
  char report[512];
  auto position = static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(where));
  int n = std::snprintf(report, sizeof report,
                        "An unhandled exception occurred at $%016" PRIXMAX ":\n"
                        "%s\n"
                        "  $%016" PRIXMAX "\n"
                        "\n",
                        position, line2, position);
  size_t length = n < 0 ? 0 : static_cast<size_t>(n);
  // snprintf returns the length the whole text needed: 600 becomes 511, the bytes really held
  // before the terminating null.
  if (length >= sizeof report)
    length = sizeof report - 1;
  size_t done = 0;
  while (done < length) {
    ssize_t w = ::write(STDERR_FILENO, report + done, length - done);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      break;  // nowhere left to report to
    done += static_cast<size_t>(w);
  }
  // Must come before _exit, which runs no destructors or atexit handlers.
  remove_leftovers();
  _exit(status);
}

}  // namespace

void io_failure(int error_number) {
  char line2[256];
  const char *message = io_failure_message(error_number);
  if (message != nullptr)
    std::snprintf(line2, sizeof line2, "EInOutError: %s", message);
  else
    std::snprintf(line2, sizeof line2, "EInOutError: %s", std::strerror(error_number));
  report_and_exit(__builtin_return_address(0), line2, 217);
}

// The message is a literal and the report a stack array, so neither needs heap memory.
void out_of_memory() {
  report_and_exit(__builtin_return_address(0), "EOutOfMemory: Out of memory", 203);
}

}  // namespace runtime
