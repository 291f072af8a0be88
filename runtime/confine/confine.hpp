// Running one command line confined: "/bin/sh" -c COMMAND, started and
// waited for as run_command does it (the same signal handling, standard
// streams, working directory and environment), but in PID, mount, network,
// IPC and UTS namespaces of its own. The first process there, a small init
// cloned from the program, sets them up, starts the shell, reports its wait
// status and ends; whatever the build left running ends with it.
//
//  - the build sees only its own processes, in a fresh read-only /proc;
//  - every mount is read-only; /tmp, /var/tmp and /run (and /var/run where
//    it is a directory, not a link) are fresh empty tmpfs, hiding the
//    system's sockets, which take connections even on a read-only mount;
//    so is /dev, which holds only the system's null, zero, full, random,
//    urandom and tty, the fd, stdin, stdout and stderr links, an empty
//    tmpfs shm and a devpts instance of its own (pts, ptmx);
//  - the private home directory is mounted, writable, over the home
//    directory; the work directory shows at its place read-only, and the
//    build area at its place writable (mount points missing under a fresh
//    tmpfs or the private home are made there);
//  - the network namespace has its loopback up and nothing else;
//  - the no-new-privileges flag is set, and every capability but those a
//    build uses (chown, dac_override, fowner, fsetid, setgid, setuid,
//    sys_chroot, setfcap) leaves the bounding, permitted, effective and
//    inheritable sets, so the command cannot undo any of this.
//
// Nothing propagates back to the system's mounts. Knows nothing of
// packages: the caller says where things are.
#pragma once

#include <string>

#include "runtime/shell.hpp"

namespace runtime {

struct Confinement {
  std::string home;            // the home directory as the command sees it
  std::string private_home;    // an existing directory, shown writable at home
  std::string work_directory;  // shown read-only at its place
  std::string build_area;      // an existing directory, shown writable at its place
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
