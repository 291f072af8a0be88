// The read-only view of the file system inside the confinement's mount
// namespace: every mount made read-only, and the detached copies of the
// places that must stay reachable attached again at their places.
//
// For the confined init, between clone and exec: async-signal-safe calls
// only, and a failed step is told through report_fd (initreport.hpp),
// ending the init.
#pragma once

#include "runtime/confine/places.hpp"

namespace runtime {

// A detached copy of the mount at path (the place place), taken before
// anything is covered.
int clone_tree(int report_fd, const char *path, Place place);

// Makes the whole tree under / read-only: in one call where the kernel has
// mount_setattr, otherwise mount by mount as /proc/self/mountinfo lists
// them; have_setattr becomes false then. The detached copies are outside
// the tree and stay as they are.
void make_all_read_only(int report_fd, bool &have_setattr);

// Makes the directory path and its missing parents, mode 0755 whatever the
// umask (the build's root passes through them); only a fresh tmpfs or the
// private home takes them, anywhere else the read-only mount refuses.
void make_mount_point(int report_fd, const char *path, Place place);

// Attaches the detached tree at path, making the mount point first.
void attach(int report_fd, int tree, const char *path, Place place);

}  // namespace runtime
