#include "runtime/confine/initreport.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace runtime {

namespace {

constexpr const char *call_names[] = {
    "",
    "dup2",
    "open",
    "read",
    "write",
    "close_range",
    "prctl PR_SET_DUMPABLE",
    "prctl PR_SET_PDEATHSIG",
    "mount --make-rprivate",
    "open_tree",
    "mount_setattr",
    "mount_setattr MOUNT_ATTR_IDMAP",
    "chdir",
    "mount tmpfs on",
    "mount proc on",
    "mount devpts on",
    "mount -o remount,bind,ro",
    "mkdir",
    "move_mount",
    "symlink",
    "socket",
    "ioctl SIOCGIFFLAGS",
    "ioctl SIOCSIFFLAGS",
    "pipe2",
    "clone",
    "clone CLONE_NEWUSER",
    "setgroups",
    "setresgid",
    "setresuid",
    "setsid",
    "keyctl KEYCTL_JOIN_SESSION_KEYRING",
    "setrlimit RLIMIT_NPROC",
    "prctl PR_SET_NO_NEW_PRIVS",
    "prctl PR_CAPBSET_DROP",
    "prctl PR_CAP_AMBIENT_CLEAR_ALL",
    "capset",
    "seccomp",
};
static_assert(sizeof call_names / sizeof call_names[0] == static_cast<int>(Call::count));

}  // namespace

// A short write to a pipe is not possible at this size; should the write
// fail all the same, the program sees an init that ended without a report
// and takes the init's own wait status.
void tell(int report_fd, const InitReport &report) {
  (void)::write(report_fd, &report, sizeof report);
}

void give_up(int report_fd, Call call, Place place) {
  tell(report_fd, InitReport{static_cast<int>(call), static_cast<int>(place), errno, 0});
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
  return report.call >= 0 && report.call < static_cast<int>(Call::count) && report.place >= 0 &&
         report.place < static_cast<int>(Place::count);
}

std::string failed_step(const InitReport &report, const std::string &path) {
  std::string text = call_names[report.call];
  if (!path.empty())
    text += " " + path;
  return text + ": " + std::strerror(report.error);
}

}  // namespace runtime
