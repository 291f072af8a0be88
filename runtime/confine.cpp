#include "runtime/confine.hpp"

#include <cerrno>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/console.hpp"
#include "runtime/mountinfo.hpp"
#include "runtime/shell.hpp"
#include "runtime/signals.hpp"

extern char **environ;

// The new mount interface (Linux 5.2, mount_setattr 5.12). C libraries
// before glibc 2.36 have neither wrappers nor these names; the numbers are
// the same on every architecture.
#ifndef SYS_open_tree
#define SYS_open_tree 428
#endif
#ifndef SYS_move_mount
#define SYS_move_mount 429
#endif
#ifndef SYS_mount_setattr
#define SYS_mount_setattr 442
#endif
#ifndef OPEN_TREE_CLONE
#define OPEN_TREE_CLONE 1
#endif
#ifndef MOVE_MOUNT_F_EMPTY_PATH
#define MOVE_MOUNT_F_EMPTY_PATH 0x00000004
#endif
#ifndef MOUNT_ATTR_RDONLY
#define MOUNT_ATTR_RDONLY 0x00000001
struct mount_attr {
  __u64 attr_set;
  __u64 attr_clr;
  __u64 propagation;
  __u64 userns_fd;
};
#endif

namespace runtime {

namespace {

// The system's own devices a build may use; a missing one is left out.
constexpr const char *devices[] = {"/dev/null",   "/dev/zero", "/dev/full",
                                   "/dev/random", "/dev/urandom", "/dev/tty"};
constexpr int device_count = sizeof devices / sizeof devices[0];

// What builds use: changing owners, modes and set-id bits of their own
// files, reading and writing whatever root may (the read-search-only
// capability goes: it opens files by handle, past the mounts), becoming
// another user (install scripts, test suites), setting file capabilities
// (setcap in make install) and chroot (which cannot lead out of the view).
constexpr int kept_capabilities[] = {CAP_CHOWN,  CAP_DAC_OVERRIDE, CAP_FOWNER,     CAP_FSETID,
                                     CAP_SETGID, CAP_SETUID,       CAP_SYS_CHROOT, CAP_SETFCAP};

// What the confined init tells the program through the report pipe: the
// step that failed (the call, the path it was given or nullptr, and its
// error number), or the shell's wait status. The strings are the parent's
// own, prepared before the clone, so the pointers mean the same on both
// sides.
struct Report {
  bool failed;
  const char *call;
  const char *path;
  int error;
  int status;
};

// Everything the init and the shell need, prepared before the clone: after
// it they make async-signal-safe calls only.
struct Plan {
  const char *home;
  const char *private_home;
  const char *work_directory;
  const char *build_area;
  char *const *argv;
  const CommandSignals *signals;
  int report;  // the pipe to the parent, closed by the shell's exec
};

// A short write to a pipe is not possible at this size; should the write
// fail all the same, the parent sees an init that ended without a report
// and takes the init's own wait status.
void tell(const Plan &plan, const Report &report) {
  (void)::write(plan.report, &report, sizeof report);
}

[[noreturn]] void give_up(const Plan &plan, const char *call, const char *path) {
  tell(plan, Report{true, call, path, errno, 0});
  ::_exit(127);
}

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

int open_tree(const char *path) {
  return static_cast<int>(::syscall(SYS_open_tree, AT_FDCWD, path, OPEN_TREE_CLONE | O_CLOEXEC));
}

int move_mount(int tree, const char *path) {
  return static_cast<int>(
      ::syscall(SYS_move_mount, tree, "", AT_FDCWD, path, MOVE_MOUNT_F_EMPTY_PATH));
}

int set_read_only(int dfd, const char *path, unsigned flags) {
  struct mount_attr attr = {};
  attr.attr_set = MOUNT_ATTR_RDONLY;
  return static_cast<int>(::syscall(SYS_mount_setattr, dfd, path, flags, &attr, sizeof attr));
}

// A detached copy of the mount at path, to be attached again once the
// places around it are covered.
int clone_tree(const Plan &plan, const char *path) {
  int tree = open_tree(path);
  if (tree < 0)
    give_up(plan, "open_tree", path);
  return tree;
}

// Remounts one mount read-only keeping its other per-mount flags; for
// kernels without mount_setattr.
int remount_read_only(const char *point, unsigned long flags) {
  return ::mount(nullptr, point, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | flags, nullptr);
}

// The whole tree under / read-only: in one call where the kernel has
// mount_setattr, otherwise mount by mount as /proc/self/mountinfo lists them.
// The detached copies are outside the tree and stay as they are.
void make_all_read_only(const Plan &plan, bool &have_setattr) {
  if (set_read_only(AT_FDCWD, "/", AT_RECURSIVE) == 0)
    return;
  if (errno != ENOSYS)
    give_up(plan, "mount_setattr", "/");
  have_setattr = false;
  static char table[1 << 20];  // static: the child may not allocate
  int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    give_up(plan, "open", "/proc/self/mountinfo");
  std::size_t size = 0;
  for (;;) {
    if (size == sizeof table - 1) {
      errno = EFBIG;
      give_up(plan, "read", "/proc/self/mountinfo");
    }
    ssize_t got = ::read(fd, table + size, sizeof table - 1 - size);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      give_up(plan, "read", "/proc/self/mountinfo");
    if (got == 0)
      break;
    size += static_cast<std::size_t>(got);
  }
  (void)::close(fd);  // read to its end; closing a read-only file loses nothing
  char *cursor = table;
  MountEntry entry;
  while (next_mount(cursor, table + size, entry)) {
    if (remount_read_only(entry.point, entry.flags) != 0)
      give_up(plan, "mount -o remount,bind,ro", entry.point);
  }
}

// Makes the directory path and its missing parents; only a fresh tmpfs or
// the private home takes them, anywhere else the read-only mount refuses.
void make_mount_point(const Plan &plan, const char *path) {
  char prefix[PATH_MAX];
  std::size_t length = std::strlen(path);
  if (length >= sizeof prefix) {
    errno = ENAMETOOLONG;
    give_up(plan, "mkdir", path);
  }
  for (std::size_t end = 1; end <= length; ++end) {
    if (end < length && path[end] != '/')
      continue;
    std::memcpy(prefix, path, end);
    prefix[end] = '\0';
    struct stat st;
    if (::stat(prefix, &st) == 0 && S_ISDIR(st.st_mode))
      continue;
    if (::mkdir(prefix, 0755) != 0 && errno != EEXIST)
      give_up(plan, "mkdir", path);
  }
}

void attach(const Plan &plan, int tree, const char *path) {
  make_mount_point(plan, path);
  if (move_mount(tree, path) != 0)
    give_up(plan, "move_mount", path);
  (void)::close(tree);  // attached: the descriptor is no longer needed
}

void fresh_tmpfs(const Plan &plan, const char *path, const char *options) {
  struct stat st;
  if (::stat(path, &st) != 0 && errno == ENOENT)
    return;  // nothing there to hide
  make_mount_point(plan, path);
  if (::mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
    give_up(plan, "mount tmpfs on", path);
}

// /dev: a fresh tmpfs with the system's harmless devices bound in and a
// devpts of its own; the disks and the rest of the system's devices stay
// out of reach.
void fresh_dev(const Plan &plan, const int (&device_trees)[device_count]) {
  if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0)
    give_up(plan, "mount tmpfs on", "/dev");
  for (int i = 0; i < device_count; ++i) {
    if (device_trees[i] < 0)
      continue;
    int fd = ::open(devices[i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
      give_up(plan, "open", devices[i]);
    (void)::close(fd);  // an empty file, only the mount point
    if (move_mount(device_trees[i], devices[i]) != 0)
      give_up(plan, "move_mount", devices[i]);
    (void)::close(device_trees[i]);  // attached: the descriptor is no longer needed
  }
  const char *links[][2] = {{"/proc/self/fd", "/dev/fd"},
                            {"/proc/self/fd/0", "/dev/stdin"},
                            {"/proc/self/fd/1", "/dev/stdout"},
                            {"/proc/self/fd/2", "/dev/stderr"}};
  for (const auto &link : links) {
    if (::symlink(link[0], link[1]) != 0)
      give_up(plan, "symlink", link[1]);
  }
  if (::mkdir("/dev/shm", 01777) != 0)
    give_up(plan, "mkdir", "/dev/shm");
  fresh_tmpfs(plan, "/dev/shm", "mode=1777");
  // Terminals of the build's own, for test suites that need one; the
  // system's terminals are not among them.
  if (::mkdir("/dev/pts", 0755) != 0)
    give_up(plan, "mkdir", "/dev/pts");
  if (::mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=0620") != 0)
    give_up(plan, "mount devpts on", "/dev/pts");
  if (::symlink("pts/ptmx", "/dev/ptmx") != 0)
    give_up(plan, "symlink", "/dev/ptmx");
}

// The loopback of the new network namespace, up, with nothing behind it.
void loopback_up(const Plan &plan) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    give_up(plan, "socket", nullptr);
  struct ifreq request = {};
  std::memcpy(request.ifr_name, "lo", 3);
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0)
    give_up(plan, "ioctl SIOCGIFFLAGS", "lo");
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
    give_up(plan, "ioctl SIOCSIFFLAGS", "lo");
  (void)::close(fd);  // a socket used for two requests only
}

bool is_kept(int capability) {
  for (int kept : kept_capabilities) {
    if (kept == capability)
      return true;
  }
  return false;
}

void drop_privileges(const Plan &plan) {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    give_up(plan, "prctl PR_SET_NO_NEW_PRIVS", nullptr);
  // The bounding set first: dropping from it needs CAP_SETPCAP, which the
  // capset below takes away. Past the kernel's last capability, EINVAL.
  for (int capability = 0; capability < 64; ++capability) {
    if (is_kept(capability))
      continue;
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
      if (errno == EINVAL)
        break;
      give_up(plan, "prctl PR_CAPBSET_DROP", nullptr);
    }
  }
  // Kernels before 4.3 have no ambient set, and so nothing in it to clear.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    give_up(plan, "prctl PR_CAP_AMBIENT_CLEAR_ALL", nullptr);
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  for (int kept : kept_capabilities) {
    data[kept / 32].effective |= 1U << (kept % 32);
    data[kept / 32].permitted |= 1U << (kept % 32);
  }
  if (::syscall(SYS_capset, &header, data) != 0)
    give_up(plan, "capset", nullptr);
}

// The shell, a child of the init: the program's signal state, then
// /bin/sh -c COMMAND.
[[noreturn]] void run_shell(const Plan &plan) {
  plan.signals->restore_in_child();
  ::execve("/bin/sh", plan.argv, environ);
  ::_exit(127);  // as run_command: the shell could not be executed
}

// The init of the new namespaces: sets up the view, starts the shell and
// reports its wait status. When the init ends, the kernel ends whatever
// the build left running.
[[noreturn]] void confined_init(const Plan &plan) {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    give_up(plan, "mount --make-rprivate", "/");
  // Copies of what must stay reachable, taken before anything is covered:
  // in the tests the home directory itself lies under /tmp.
  int home = clone_tree(plan, plan.private_home);
  int work = clone_tree(plan, plan.work_directory);
  int area = clone_tree(plan, plan.build_area);
  int device_trees[device_count];
  for (int i = 0; i < device_count; ++i) {
    device_trees[i] = open_tree(devices[i]);
    if (device_trees[i] < 0 && errno != ENOENT)
      give_up(plan, "open_tree", devices[i]);
  }
  bool have_setattr = true;
  if (set_read_only(work, "", AT_EMPTY_PATH) != 0) {
    if (errno != ENOSYS)
      give_up(plan, "mount_setattr", plan.work_directory);
    have_setattr = false;
  }
  // Nothing of the old working directory stays at hand; the command line
  // changes to its own.
  if (::chdir("/") != 0)
    give_up(plan, "chdir", "/");
  make_all_read_only(plan, have_setattr);
  fresh_tmpfs(plan, "/tmp", "mode=1777");
  fresh_tmpfs(plan, "/var/tmp", "mode=1777");
  fresh_tmpfs(plan, "/run", "mode=0755");
  // /var/run too where it is a directory and not a link to /run: the
  // system's sockets live there, and a socket on a read-only mount still
  // takes connections.
  struct stat var_run;
  if (::lstat("/var/run", &var_run) == 0 && S_ISDIR(var_run.st_mode))
    fresh_tmpfs(plan, "/var/run", "mode=0755");
  fresh_dev(plan, device_trees);
  // The processes of this namespace only, read-only: the system's /proc
  // would lead to other processes' roots and to writable sysctls.
  if (::mount("proc", "/proc", "proc", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    give_up(plan, "mount proc on", "/proc");
  attach(plan, home, plan.home);
  attach(plan, work, plan.work_directory);
  if (!have_setattr && remount_read_only(plan.work_directory, 0) != 0)
    give_up(plan, "mount -o remount,bind,ro", plan.work_directory);
  attach(plan, area, plan.build_area);
  loopback_up(plan);
  drop_privileges(plan);
  pid_t shell = clone_process(0);
  if (shell < 0)
    give_up(plan, "clone", nullptr);
  if (shell == 0)
    run_shell(plan);
  // Interrupt and quit stay ignored here, as in the program; the shell and
  // what it starts take them.
  tell(plan, Report{false, nullptr, nullptr, 0, wait_for_shell(shell)});
  ::_exit(0);
}

// The init's report; false when the pipe closed without one (the init was
// killed).
bool read_report(int fd, Report &report) {
  std::size_t got = 0;
  char *into = reinterpret_cast<char *>(&report);
  while (got < sizeof report) {
    ssize_t n = ::read(fd, into + got, sizeof report - got);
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

std::string reason(const char *call, const char *path, int error) {
  std::string text = call;
  if (path != nullptr)
    text += std::string(" ") + path;
  return text + ": " + std::strerror(error);
}

}  // namespace

ConfinedRun run_confined(const std::string &command_line, const Confinement &where) {
  if (command_line.empty())
    return {1, {}};
  console_flush();
  CommandSignals signals;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    return {-1, {}};  // as run_command when no process can be created
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command_line.c_str()), nullptr};
  Plan plan{where.home.c_str(),       where.private_home.c_str(),
            where.work_directory.c_str(), where.build_area.c_str(),
            argv,                     &signals,
            report[1]};
  pid_t init = clone_process(CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC |
                             CLONE_NEWUTS);
  if (init == 0)
    confined_init(plan);
  int clone_error = errno;
  // Closing a pipe end loses nothing: no data was written through it here.
  (void)::close(report[1]);
  if (init < 0) {
    (void)::close(report[0]);
    return {-1, reason("clone", nullptr, clone_error)};
  }
  Report told;
  bool reported = read_report(report[0], told);
  (void)::close(report[0]);
  int init_status = wait_for_shell(init);
  if (!reported)
    return {init_status, {}};
  if (told.failed)
    return {init_status, reason(told.call, told.path, told.error)};
  return {told.status, {}};
}

}  // namespace runtime
