// The seccomp filter of a confined build: the calls no compiler, configure
// script or test suite needs fail with EPERM, everything else is left
// alone. Refused: keyctl, add_key and request_key (the keyrings);
// ioctl TIOCSTI and TIOCLINUX (typing into a terminal); ptrace
// PTRACE_ATTACH and PTRACE_SEIZE (tracing anything but a child that asks
// for it with PTRACE_TRACEME); kexec_load, kexec_file_load, init_module,
// finit_module and delete_module; bpf, perf_event_open and userfaultfd;
// mount, umount, umount2, pivot_root and the new mount calls (open_tree,
// move_mount, fsopen, fsconfig, fsmount, fspick, mount_setattr); swapon,
// swapoff, reboot and acct; settimeofday, stime and clock_settime. On
// x86-64 the same holds for the i386 calls, and x32 calls fail; calls of
// any other architecture fail.
//
// For the build's shell between clone and exec, after the no-new-privileges
// flag is set: async-signal-safe, and a failure is told through report_fd
// (initreport.hpp), ending the process.
#pragma once

namespace runtime {

void filter_calls(int report_fd);

}  // namespace runtime
