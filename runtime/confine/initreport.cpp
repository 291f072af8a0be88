#include "runtime/confine/initreport.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace runtime {

// A short write to a pipe is not possible at this size; should the write
// fail all the same, the program sees an init that ended without a report
// and takes the init's own wait status.
void tell(int report_fd, const InitReport &report) {
  (void)::write(report_fd, &report, sizeof report);
}

void give_up(int report_fd, const char *call, const char *path) {
  tell(report_fd, InitReport{true, call, path, errno, 0});
  ::_exit(127);
}

bool read_report(int report_fd, InitReport &report) {
  std::size_t got = 0;
  char *into = reinterpret_cast<char *>(&report);
  while (got < sizeof report) {
    ssize_t n = ::read(report_fd, into + got, sizeof report - got);
    if (n < 0 && errno == EINTR)
      continue;
    // A read of a pipe fails only for a bad descriptor; and pipe writes of
    // this size arrive whole, so a part of a report is none.
    if (n <= 0)
      return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::string failed_step(const char *call, const char *path, int error) {
  std::string text = call;
  if (path != nullptr)
    text += std::string(" ") + path;
  return text + ": " + std::strerror(error);
}

}  // namespace runtime
