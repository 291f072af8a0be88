#include "runtime/confine/confine.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <optional>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/confine/capabilities.hpp"
#include "runtime/confine/initreport.hpp"
#include "runtime/confine/mountcalls.hpp"
#include "runtime/confine/privatemounts.hpp"
#include "runtime/confine/readonly.hpp"
#include "runtime/console.hpp"
#include "runtime/relay.hpp"
#include "runtime/shell.hpp"
#include "runtime/signals.hpp"

namespace runtime {

namespace {

// Everything the init and the shell need, prepared before the clone: after
// it they make async-signal-safe calls only.
struct Plan {
  const char *home;
  const char *private_home;
  const char *work_directory;
  const char *build_area;
  char *const *argv;
  char *const *envp;
  const CommandSignals *signals;
  int report;  // the pipe to the program, closed by the shell's exec
  int output;  // the shell's standard output and error, or -1 for the
  int error;   // program's own
};

// fork(2) as the bare system call, with the namespaces of flags: the child
// of CLONE_NEWPID is the first process, the init, of its namespace. With no
// new stack the child goes on, as after fork, on a copy of the parent's
// (glibc's clone wants a stack of its own and a function to run there).
pid_t clone_process(unsigned long flags) {
#if defined(__s390__)
  // The one architecture that takes the stack first.
  return static_cast<pid_t>(::syscall(SYS_clone, nullptr, flags | SIGCHLD, nullptr, nullptr, 0));
#else
  return static_cast<pid_t>(::syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, 0));
#endif
}

// The loopback of the new network namespace, up, with nothing behind it.
void loopback_up(int report_fd) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    give_up(report_fd, "socket", nullptr);
  struct ifreq request = {};
  std::memcpy(request.ifr_name, "lo", 3);
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0)
    give_up(report_fd, "ioctl SIOCGIFFLAGS", "lo");
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
    give_up(report_fd, "ioctl SIOCSIFFLAGS", "lo");
  (void)::close(fd);  // a socket used for two requests only
}

// The shell, a child of the init: the program's signal state, then
// /bin/sh -c COMMAND.
[[noreturn]] void run_shell(const Plan &plan) {
  plan.signals->restore_in_child();
  ::execve("/bin/sh", plan.argv, plan.envp);
  ::_exit(127);  // as run_command: the shell could not be executed
}

// The init of the new namespaces: sets up the view, starts the shell and
// reports its wait status. When the init ends, the kernel ends whatever
// the build left running.
[[noreturn]] void confined_init(const Plan &plan) {
  int report = plan.report;
  if (plan.output >= 0 &&
      (::dup2(plan.output, STDOUT_FILENO) < 0 || ::dup2(plan.error, STDERR_FILENO) < 0))
    give_up(report, "dup2", nullptr);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    give_up(report, "mount --make-rprivate", "/");
  // Copies of what must stay reachable, taken before anything is covered:
  // in the tests the home directory itself lies under /tmp.
  int home = clone_tree(report, plan.private_home);
  int work = clone_tree(report, plan.work_directory);
  int area = clone_tree(report, plan.build_area);
  int device_trees[build_device_count];
  clone_devices(report, device_trees);
  bool have_setattr = true;
  if (set_read_only(work, "", AT_EMPTY_PATH) != 0) {
    if (errno != ENOSYS)
      give_up(report, "mount_setattr", plan.work_directory);
    have_setattr = false;
  }
  // Nothing of the old working directory stays at hand; the command line
  // changes to its own.
  if (::chdir("/") != 0)
    give_up(report, "chdir", "/");
  make_all_read_only(report, have_setattr);
  fresh_tmpfs(report, "/tmp", "mode=1777");
  fresh_tmpfs(report, "/var/tmp", "mode=1777");
  fresh_tmpfs(report, "/run", "mode=0755");
  // /var/run too where it is a directory and not a link to /run: the
  // system's sockets live there, and a socket on a read-only mount still
  // takes connections.
  struct stat var_run;
  if (::lstat("/var/run", &var_run) == 0 && S_ISDIR(var_run.st_mode))
    fresh_tmpfs(report, "/var/run", "mode=0755");
  fresh_dev(report, device_trees);
  // The processes of this namespace only, read-only: the system's /proc
  // would lead to other processes' roots and to writable sysctls.
  if (::mount("proc", "/proc", "proc", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    give_up(report, "mount proc on", "/proc");
  attach(report, home, plan.home);
  attach(report, work, plan.work_directory);
  if (!have_setattr && remount_read_only(plan.work_directory, 0) != 0)
    give_up(report, "mount -o remount,bind,ro", plan.work_directory);
  attach(report, area, plan.build_area);
  loopback_up(report);
  drop_privileges(report);
  pid_t shell = clone_process(0);
  if (shell < 0)
    give_up(report, "clone", nullptr);
  if (shell == 0)
    run_shell(plan);
  // Interrupt and quit stay ignored here, as in the program; the shell and
  // what it starts take them.
  tell(report, InitReport{false, nullptr, nullptr, 0, wait_for_shell(shell)});
  ::_exit(0);
}

}  // namespace

ConfinedRun run_confined(const std::string &command_line, const Confinement &where) {
  return run_confined(command_line, where, {});
}

ConfinedRun run_confined(const std::string &command_line, const Confinement &where,
                         const CommandExtras &extras) {
  if (command_line.empty())
    return {1, {}};
  console_flush();
  Environment environment(extras.environment);
  CommandSignals signals;
  std::optional<OutputRelay> relay;
  if (extras.log != nullptr)
    relay.emplace(*extras.log, extras.quiet);
  bool relayed = relay && relay->ready();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    return {-1, {}};  // as run_command when no process can be created
  // The report is read once the init has ended. The init of a build started
  // at the same time on another thread may hold a copy of the write end, so
  // the read must not wait for its end; should the flag not be had, the read
  // waits as before.
  (void)::fcntl(report[0], F_SETFL, O_NONBLOCK);
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command_line.c_str()), nullptr};
  Plan plan{where.home.c_str(),
            where.private_home.c_str(),
            where.work_directory.c_str(),
            where.build_area.c_str(),
            argv,
            environment.envp(),
            &signals,
            report[1],
            relayed ? relay->output_end() : -1,
            relayed ? relay->error_end() : -1};
  pid_t init = clone_process(CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC |
                             CLONE_NEWUTS);
  if (init == 0)
    confined_init(plan);
  int clone_error = errno;
  // Closing a pipe end loses nothing: no data was written through it here.
  (void)::close(report[1]);
  if (relay)
    relay->started();
  if (init < 0) {
    (void)::close(report[0]);
    return {-1, failed_step("clone", nullptr, clone_error)};
  }
  // The init writes its report just before it ends; the pipe keeps it.
  int init_status = relayed ? relay->relay_until_end(init) : wait_for_shell(init);
  InitReport told;
  bool reported = read_report(report[0], told);
  (void)::close(report[0]);
  if (!reported)
    return {init_status, {}};
  if (told.failed)
    return {init_status, failed_step(told.call, told.path, told.error)};
  return {told.status, {}};
}

}  // namespace runtime
