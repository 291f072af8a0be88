#include "runtime/confine/confine.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/keyctl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/confine/capabilities.hpp"
#include "runtime/confine/cgroup.hpp"
#include "runtime/confine/initreport.hpp"
#include "runtime/confine/mountcalls.hpp"
#include "runtime/confine/privatemounts.hpp"
#include "runtime/confine/readonly.hpp"
#include "runtime/confine/seccomp.hpp"
#include "runtime/console.hpp"
#include "runtime/relay.hpp"
#include "runtime/shell.hpp"
#include "runtime/signals.hpp"

namespace runtime {

namespace {

// The init's report pipe, once its descriptors are in place.
constexpr int report_fd = 3;

// The per-mount flags of the build's /proc.
constexpr unsigned long proc_flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;

// The signals the init passes on to the build.
constexpr int passed_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Everything the init and the shell need, prepared before the clone: after
// it they make async-signal-safe calls only.
struct Plan {
  const char *home;
  const char *private_home;
  const char *work_directory;
  const char *build_area;
  const char *recipe;
  char *const *argv;
  char *const *envp;
  const CommandSignals *signals;
  int report;  // the pipe to the program
  int output;  // the shell's standard output and error: the relay's pipes
  int error;
  int cgroup;  // the build cgroup's cgroup.procs, or -1
  const char *id_map;       // the uid_map and gid_map of the build
  const char *tmp_options;  // of the fresh /tmp and /var/tmp, /run, /dev/shm
  const char *run_options;
  const char *shm_options;
  struct rlimit processes;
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

// The init's descriptors: /dev/null as standard input, the relay's pipes as
// standard output and error, the report pipe as report_fd, and nothing
// else of the program's. Each is first moved past the numbers it may be
// put on, in case the program had a standard stream closed.
void keep_descriptors(const Plan &plan) {
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0)
    give_up(plan.report, Call::open, device_place(0));
  int from[] = {null, plan.output, plan.error, plan.report};
  int moved[4];
  for (int i = 0; i < 4; ++i) {
    moved[i] = ::fcntl(from[i], F_DUPFD_CLOEXEC, 10);
    if (moved[i] < 0)
      give_up(plan.report, Call::dup2);
  }
  // dup2 leaves the standard streams open across exec; the report is not.
  for (int i = 0; i < 3; ++i) {
    if (::dup2(moved[i], i) < 0)
      give_up(plan.report, Call::dup2);
  }
  if (::dup3(moved[3], report_fd, O_CLOEXEC) < 0)
    give_up(plan.report, Call::dup2);
  if (::syscall(SYS_close_range, report_fd + 1, ~0U, 0) != 0)
    give_up(report_fd, Call::close_range);
}

// The loopback of the new network namespace, up, with nothing behind it.
void loopback_up() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    give_up(report_fd, Call::socket);
  struct ifreq request = {};
  std::memcpy(request.ifr_name, "lo", 3);
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0)
    give_up(report_fd, Call::get_flags, Place::loopback);
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
    give_up(report_fd, Call::set_flags, Place::loopback);
  (void)::close(fd);  // a socket used for two requests only
}

// The view of the file system (confine.hpp), set up by the init while it
// is still the system's root.
void set_up_view(const Plan &plan) {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    give_up(report_fd, Call::make_rprivate, Place::root);
  // Copies of what must stay reachable, taken before anything is covered:
  // in the tests the home directory itself lies under /tmp.
  int home = clone_tree(report_fd, plan.private_home, Place::private_home);
  int recipe = clone_tree(report_fd, plan.recipe, Place::recipe);
  int area = clone_tree(report_fd, plan.build_area, Place::build_area);
  int device_trees[build_device_count];
  clone_devices(report_fd, device_trees);
  bool have_setattr = true;
  if (set_read_only(recipe, "", AT_EMPTY_PATH) != 0) {
    if (errno != ENOSYS)
      give_up(report_fd, Call::mount_setattr, Place::recipe);
    have_setattr = false;
  }
  // Nothing of the old working directory stays at hand; the command line
  // changes to its own.
  if (::chdir("/") != 0)
    give_up(report_fd, Call::chdir, Place::root);
  make_all_read_only(report_fd, have_setattr);
  fresh_tmpfs(report_fd, "/tmp", Place::tmp, plan.tmp_options);
  fresh_tmpfs(report_fd, "/var/tmp", Place::var_tmp, plan.tmp_options);
  fresh_tmpfs(report_fd, "/run", Place::run, plan.run_options);
  // /var/run too where it is a directory and not a link to /run: the
  // system's sockets live there, and a socket on a read-only mount still
  // takes connections.
  struct stat var_run;
  if (::lstat("/var/run", &var_run) == 0 && S_ISDIR(var_run.st_mode))
    fresh_tmpfs(report_fd, "/var/run", Place::var_run, plan.run_options);
  fresh_dev(report_fd, device_trees, plan.shm_options);
  // The processes of this namespace only: the system's /proc would lead
  // to other processes' roots and to writable sysctls. It turns read-only
  // once the init has written the shell's maps into it.
  if (::mount("proc", "/proc", "proc", proc_flags, nullptr) != 0)
    give_up(report_fd, Call::mount_proc, Place::proc);
  attach(report_fd, home, plan.home, Place::home);
  // The work directory holds the keyring, the state files and every other
  // recipe: an empty tmpfs covers it, in which only the recipe and the
  // build area show, and which turns read-only once they do.
  make_mount_point(report_fd, plan.work_directory, Place::work_directory);
  if (::mount("tmpfs", plan.work_directory, "tmpfs", MS_NOSUID | MS_NODEV,
              "mode=0755,size=64k") != 0)
    give_up(report_fd, Call::mount_tmpfs, Place::work_directory);
  attach(report_fd, recipe, plan.recipe, Place::recipe);
  if (!have_setattr && remount_read_only(plan.recipe, 0) != 0)
    give_up(report_fd, Call::remount_ro, Place::recipe);
  attach(report_fd, area, plan.build_area, Place::build_area);
  if (remount_read_only(plan.work_directory, MS_NOSUID | MS_NODEV) != 0)
    give_up(report_fd, Call::remount_ro, Place::work_directory);
}

// Writes text into /proc/PID/NAME, the map place of the shell pid.
void write_map(pid_t pid, const char *name, Place place, const char *text) {
  // "/proc/" PID "/" NAME, made without the formatting of stdio.
  char digits[16];
  int count = 0;
  for (unsigned n = static_cast<unsigned>(pid); count == 0 || n != 0; n /= 10)
    digits[count++] = static_cast<char>('0' + n % 10);
  char path[64] = "/proc/";
  std::size_t at = 6;
  while (count > 0)
    path[at++] = digits[--count];
  path[at++] = '/';
  std::memcpy(path + at, name, std::strlen(name) + 1);
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    give_up(report_fd, Call::open, place);
  std::size_t length = std::strlen(text);
  if (::write(fd, text, length) != static_cast<ssize_t>(length))
    give_up(report_fd, Call::write, place);
  (void)::close(fd);  // the map is set by the write
}

// The signals that end the build, blocked or unblocked in the init.
void mask_passed_signals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : passed_signals)
    sigaddset(&set, signal);
  // Fails only for an invalid how, which this is not.
  (void)::sigprocmask(how, &set, nullptr);
}

// The calls that set a process's groups and ids with 32-bit ids: on i386
// and 32-bit ARM the plain numbers take 16-bit ones.
#ifdef SYS_setgroups32
constexpr long set_groups_call = SYS_setgroups32;
constexpr long set_gids_call = SYS_setresgid32;
constexpr long set_uids_call = SYS_setresuid32;
#else
constexpr long set_groups_call = SYS_setgroups;
constexpr long set_gids_call = SYS_setresgid;
constexpr long set_uids_call = SYS_setresuid;
#endif

// The shell, a child of the init in a user namespace of its own: once the
// init has written its maps, it becomes the namespace's root, leaves the
// program's session, keyring and privileges, and executes /bin/sh -c
// COMMAND with the program's signal state.
[[noreturn]] void run_shell(const Plan &plan, const int (&go)[2]) {
  (void)::close(go[1]);  // so that the init's end is the pipe's
  char byte;
  if (::read(go[0], &byte, 1) != 1)
    ::_exit(127);  // the init gave up, and told why
  (void)::close(go[0]);
  // Root's supplementary groups go first: they would open root's group's
  // files to the build. The bare system calls: glibc's wrappers change the
  // ids of every thread it knows of, and in a process cloned from one with
  // several threads (a plan's builds side by side) it still knows the
  // program's, which are not here, and would wait for them for ever.
  if (::syscall(set_groups_call, 0, nullptr) != 0)
    give_up(report_fd, Call::setgroups);
  if (::syscall(set_gids_call, 0, 0, 0) != 0)
    give_up(report_fd, Call::setresgid);
  if (::syscall(set_uids_call, 0, 0, 0) != 0)
    give_up(report_fd, Call::setresuid);
  if (::setsid() < 0)
    give_up(report_fd, Call::setsid);
  // A kernel without keyrings has none of root's to hide.
  if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 && errno != ENOSYS)
    give_up(report_fd, Call::join_keyring);
  drop_privileges(report_fd);
  filter_calls(report_fd);
  // The program's dispositions of interrupt and quit, and its mask; the
  // other two the init passes on end the shell by default unless the
  // program ignored them.
  struct sigaction action;
  for (int signal : {SIGTERM, SIGHUP}) {
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
      action.sa_handler = SIG_DFL;
      (void)::sigaction(signal, &action, nullptr);
    }
  }
  plan.signals->restore_in_child();
  ::execve("/bin/sh", plan.argv, plan.envp);
  ::_exit(127);  // as run_command: the shell could not be executed
}

// The init's handler: the signal goes on to every process of the namespace
// but the init itself.
extern "C" void pass_on(int signal) {
  int saved = errno;
  (void)::kill(-1, signal);  // nothing to do when no process is left
  errno = saved;
}

void pass_on_signals() {
  struct sigaction action = {};
  action.sa_handler = pass_on;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : passed_signals)
    (void)::sigaction(signal, &action, nullptr);  // fails only for invalid signals
}

// The init of the new namespaces: sets up the view, starts the shell,
// passes signals on to the build and reports the shell's wait status.
// When the init ends, the kernel ends whatever the build left running.
[[noreturn]] void confined_init(const Plan &plan) {
  // Whatever ends the program ends the build with it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
    give_up(plan.report, Call::prctl_deathsig);
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    give_up(plan.report, Call::prctl_dumpable);
  if (plan.cgroup >= 0 && ::write(plan.cgroup, "0", 1) != 1)
    give_up(plan.report, Call::write, Place::cgroup);
  keep_descriptors(plan);
  set_up_view(plan);
  loopback_up();
  // The build's processes counted under its root; the init, the system's
  // root, may set the limit above its own.
  if (::setrlimit(RLIMIT_NPROC, &plan.processes) != 0)
    give_up(report_fd, Call::nproc);
  int go[2];
  if (::pipe2(go, O_CLOEXEC) != 0)
    give_up(report_fd, Call::pipe2);
  // Until the shell runs, a signal to pass on waits.
  mask_passed_signals(SIG_BLOCK);
  pid_t shell = clone_process(CLONE_NEWUSER);
  if (shell < 0)
    give_up(report_fd, Call::clone_user);
  if (shell == 0)
    run_shell(plan, go);
  (void)::close(go[0]);
  write_map(shell, "uid_map", Place::uid_map, plan.id_map);
  write_map(shell, "gid_map", Place::gid_map, plan.id_map);
  if (remount_read_only("/proc", proc_flags) != 0)
    give_up(report_fd, Call::remount_ro, Place::proc);
  if (::write(go[1], "g", 1) != 1)
    give_up(report_fd, Call::write);
  (void)::close(go[1]);  // the shell has its byte
  if (keep_only_kill() != 0)
    give_up(report_fd, Call::capset);
  pass_on_signals();
  mask_passed_signals(SIG_UNBLOCK);
  tell(report_fd, InitReport{0, 0, 0, wait_for_shell(shell)});
  ::_exit(0);
}

// The text of a place of the report, as the refusal names it.
std::string place_text(Place place, const Confinement &where, const BuildCgroup &cgroup) {
  switch (place) {
  case Place::home:
    return where.home;
  case Place::private_home:
    return where.private_home;
  case Place::work_directory:
    return where.work_directory;
  case Place::build_area:
    return where.build_area;
  case Place::recipe:
    return where.recipe;
  case Place::cgroup:
    return cgroup.path() + "/cgroup.procs";
  default:
    const char *fixed = fixed_place(place);
    return fixed == nullptr ? std::string() : std::string(fixed);
  }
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
  const BuildLimits &limits = where.limits;
  std::string id_map =
      "0 " + std::to_string(limits.first_id) + " " + std::to_string(build_id_count) + "\n";
  std::string owner = ",uid=" + std::to_string(limits.first_id) +
                      ",gid=" + std::to_string(limits.first_id);
  std::string size = ",size=" + limits.tmp_size;
  std::string tmp_options = "mode=1777" + size + owner;
  std::string run_options = "mode=0755" + size + owner;
  // The output always goes through the relay: no terminal of the program's
  // is the build's.
  LogFile no_log;
  OutputRelay relay(extras.log != nullptr ? *extras.log : no_log, extras.quiet);
  if (!relay.ready())
    return {-1, failed_step(InitReport{static_cast<int>(Call::pipe2), 0, errno, 0}, "")};
  BuildCgroup cgroup(limits);
  CommandSignals signals;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    return {-1, failed_step(InitReport{static_cast<int>(Call::pipe2), 0, errno, 0}, "")};
  // The report is read once the init has ended. The init of a build started
  // at the same time on another thread may hold a copy of the write end, so
  // the read must not wait for its end; should the flag not be had, the read
  // waits as before.
  (void)::fcntl(report[0], F_SETFL, O_NONBLOCK);
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command_line.c_str()), nullptr};
  rlim_t processes = static_cast<rlim_t>(limits.processes);
  Plan plan{where.home.c_str(),
            where.private_home.c_str(),
            where.work_directory.c_str(),
            where.build_area.c_str(),
            where.recipe.c_str(),
            argv,
            environment.envp(),
            &signals,
            report[1],
            relay.output_end(),
            relay.error_end(),
            cgroup.procs(),
            id_map.c_str(),
            tmp_options.c_str(),
            run_options.c_str(),
            tmp_options.c_str(),
            {processes, processes}};
  pid_t init = clone_process(CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC |
                             CLONE_NEWUTS);
  if (init == 0)
    confined_init(plan);
  int clone_error = errno;
  // Closing a pipe end loses nothing: no data was written through it here.
  (void)::close(report[1]);
  relay.started();
  if (init < 0) {
    (void)::close(report[0]);
    return {-1, failed_step(InitReport{static_cast<int>(Call::clone), 0, clone_error, 0}, "")};
  }
  // The init writes its report just before it ends; the pipe keeps it.
  int init_status = relay.relay_until_end(init);
  InitReport told;
  bool reported = read_report(report[0], told);
  (void)::close(report[0]);
  if (!reported)
    return {init_status, {}};
  if (told.call != static_cast<int>(Call::none))
    return {init_status, failed_step(told, place_text(static_cast<Place>(told.place), where,
                                                      cgroup))};
  return {told.status, {}};
}

}  // namespace runtime
