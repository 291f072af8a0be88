/*
 * Issues the kernel's mount calls directly and narrows their long result to int, so a failure
 * stays -1 with errno as the call left it.
 */
#include "runtime/confine/mountcalls.hpp"

#include <fcntl.h>
#include <linux/types.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

// C libraries before glibc 2.36 have neither wrappers nor these names; the
// numbers are the same on every architecture.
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

int open_tree(const char *path) {
  // No AT_RECURSIVE is given, so the copy holds the mount at path without the mounts below it.
  return static_cast<int>(::syscall(SYS_open_tree, AT_FDCWD, path, OPEN_TREE_CLONE | O_CLOEXEC));
}

int move_mount(int tree, const char *path) {
  return static_cast<int>(
      ::syscall(SYS_move_mount, tree, "", AT_FDCWD, path, MOVE_MOUNT_F_EMPTY_PATH));
}

int set_read_only(int dfd, const char *path, unsigned flags) {
  struct mount_attr attr = {};
  // attr_clr stays zero, so nosuid, nodev and the other attributes are left as they were.
  attr.attr_set = MOUNT_ATTR_RDONLY;
  return static_cast<int>(::syscall(SYS_mount_setattr, dfd, path, flags, &attr, sizeof attr));
}

int remount_read_only(const char *point, unsigned long flags) {
  // MS_BIND confines the change to this mount; without it the remount would act on the filesystem
  // itself, wherever else it is mounted.
  return ::mount(nullptr, point, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | flags, nullptr);
}

}  // namespace runtime
