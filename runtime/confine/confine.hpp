// Running one command line confined: "/bin/sh" -c COMMAND, started and
// waited for as run_command does it (the same signal handling, working
// directory and environment, and the wait status it gives), but in PID,
// mount, network, IPC and UTS namespaces of its own, as the root of a user
// namespace of its own. The first process there, a small init cloned from
// the program, sets them up, starts the shell, passes on the interrupt,
// quit, termination and hangup signals it gets to every process of the
// build, reports the shell's wait status and ends; whatever the build left
// running ends with it.
//
//  - the init holds nothing of the program's: every descriptor but its
//    standard streams and its report pipe is closed, it cannot be traced
//    or read through /proc (not dumpable), it dies with the program, and
//    its report is four numbers (the step that failed, the place, the
//    error, the shell's status), never a pointer or a length;
//  - the shell's ids 0 to 65535 are the ids first_id to first_id + 65535
//    outside: the build is root over what it owns, nobody to everything
//    else (root's 0600 files, its sockets and FIFOs, other users' homes
//    and keyrings); the namespaces other than its user namespace are the
//    system's root's, so it can change no mount, address or host name;
//  - it runs in a session of its own without a controlling terminal, in
//    a session keyring of its own, with /dev/null as standard input and
//    pipes to the program (the output relay, runtime/relay.hpp) as
//    standard output and error, so no terminal of root's reaches it;
//  - the build sees only its own processes, in a fresh read-only /proc;
//  - every mount is read-only; /tmp, /var/tmp and /run (and /var/run where
//    it is a directory, not a link) are fresh tmpfs of tmp_size each,
//    owned by the build's root, hiding the system's sockets; so is /dev,
//    which holds only the system's null, zero, full, random and urandom,
//    the fd, stdin, stdout and stderr links, a tmpfs shm and a devpts
//    instance of its own (pts, ptmx);
//  - the private home directory is mounted, writable, over the home
//    directory; the work directory is covered by an empty read-only
//    tmpfs in which only the recipe directory (read-only, its files seen
//    as the build root's whatever their modes) and the build area
//    (writable) show, each at its place;
//  - the network namespace has its loopback up and nothing else;
//  - the no-new-privileges flag is set, every capability but those a
//    build uses (chown, dac_override, fowner, fsetid, setgid, setuid,
//    sys_chroot, setfcap, all within its user namespace) is dropped, at
//    most `processes` processes of its root run at once, and a seccomp
//    filter (runtime/confine/seccomp.hpp) refuses the calls no build
//    needs;
//  - where the system has a cgroup v2 hierarchy with the pids controller
//    (and memory, for a memory limit) that the program can make a child
//    cgroup under, the build runs in a cgroup of its own with pids.max and
//    memory.max, removed after it; where it has none, the rest holds.
//
// The private home and the build area must be owned by the build's root
// (first_id) beforehand; nothing propagates back to the system's mounts.
// Knows nothing of packages: the caller says where things are.
//
// run_confined keeps no state of its own outside the call, and the init and
// shell keep theirs in the child: what it shares with every other command
// is the program's signal state while the command runs (CommandSignals,
// runtime/signals.hpp), which a caller running several at once on threads
// must hold steady around them all. Builds that share first_id share one
// count of processes.
#pragma once

#include <string>

#include "runtime/shell.hpp"

namespace runtime {

// The number of ids a build has: 0 to 65535 inside.
inline constexpr unsigned build_id_count = 65536;

struct BuildLimits {
  unsigned first_id = 2147352576;  // the build's id 0 outside
  std::string tmp_size = "50%";    // each fresh tmpfs, as tmpfs's size= takes it
  unsigned long processes = 4096;  // RLIMIT_NPROC of the build's root, and pids.max
  std::string memory;              // memory.max; empty: no limit
};

struct Confinement {
  std::string home;            // the home directory as the command sees it
  std::string private_home;    // an existing directory, shown writable at home
  std::string work_directory;  // covered; only the next two show in it
  std::string build_area;      // an existing directory, shown writable at its place
  std::string recipe;          // an existing directory, shown read-only at its place
  BuildLimits limits{};
};

struct ConfinedRun {
  // The result as run_command gives it; when refusal is not empty, the
  // command did not run and status is that of the child that gave up.
  int status = -1;
  // Why the confinement could not be had: the step and the system's
  // message for its error, "clone: Operation not permitted",
  // "open_tree /root/.pkgkiln/1: No such file or directory".
  std::string refusal;
};

ConfinedRun run_confined(const std::string &command_line, const Confinement &where);
// The same with extras (runtime/shell.hpp): the command's own variables and
// a log of its output.
ConfinedRun run_confined(const std::string &command_line, const Confinement &where,
                         const CommandExtras &extras);

}  // namespace runtime
