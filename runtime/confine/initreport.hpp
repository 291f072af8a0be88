// What the confined init tells the program through its report pipe: the
// step that failed (the call, the place it was made on, and its error
// number), or the wait status of the build's shell. The report is four
// numbers of a fixed size, written whole with one write; the reader takes
// nothing from it but the numbers, checks they name a step it knows, and
// turns a failed step into the refusal's reason.
//
// tell and give_up are async-signal-safe, for the init and the shell
// between clone and exec.
#pragma once

#include <string>

#include "runtime/confine/places.hpp"

namespace runtime {

// The calls of the init's steps.
enum class Call : int {
  none,
  dup2,
  open,
  read,
  write,
  close_range,
  prctl_dumpable,
  prctl_deathsig,
  make_rprivate,
  open_tree,
  mount_setattr,
  idmap,
  chdir,
  mount_tmpfs,
  mount_proc,
  mount_devpts,
  remount_ro,
  mkdir,
  move_mount,
  symlink,
  socket,
  get_flags,
  set_flags,
  pipe2,
  clone,
  clone_user,
  setgroups,
  setresgid,
  setresuid,
  setsid,
  join_keyring,
  nproc,
  no_new_privs,
  bounding_drop,
  ambient_clear,
  capset,
  seccomp,
  count
};

// What the pipe carries: numbers only.
struct InitReport {
  int call;   // a Call; Call::none for the shell's status
  int place;  // a Place
  int error;  // the call's errno
  int status; // the shell's wait status
};

// Writes report into the pipe report_fd.
void tell(int report_fd, const InitReport &report);

// Tells that call on place failed with errno, and ends the process with 127.
[[noreturn]] void give_up(int report_fd, Call call, Place place = Place::none);

// The report read from the pipe; false when the pipe closed without a whole
// one (the init was killed) or its numbers name no step.
bool read_report(int report_fd, InitReport &report);

// The refusal's reason for a failed step: "CALL [PATH]: message", path the
// text of its place (empty for none).
std::string failed_step(const InitReport &report, const std::string &path);

}  // namespace runtime
