// The new mount interface of Linux (open_tree and move_mount since 5.2,
// mount_setattr since 5.12) by system call number, and the bind remount
// that stands in for mount_setattr on older kernels. Each gives what the
// system call gives (-1 with errno on a failure); all are
// async-signal-safe.
#pragma once

namespace runtime {

// A detached copy of the mount tree at path, as a close-on-exec descriptor.
int open_tree(const char *path);

// Attaches the detached tree at path.
int move_mount(int tree, const char *path);

// Makes the mount at dfd/path read-only; with AT_RECURSIVE in flags every
// mount below it too.
int set_read_only(int dfd, const char *path, unsigned flags);

// Remounts the mount at point read-only, keeping the per-mount flags given.
int remount_read_only(const char *point, unsigned long flags);

}  // namespace runtime
