#include "runtime/confine/privatemounts.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/confine/initreport.hpp"
#include "runtime/confine/mountcalls.hpp"
#include "runtime/confine/readonly.hpp"

namespace runtime {

void clone_devices(int report_fd, int (&device_trees)[build_device_count]) {
  for (int i = 0; i < build_device_count; ++i) {
    device_trees[i] = open_tree(build_devices[i]);
    if (device_trees[i] < 0 && errno != ENOENT)
      give_up(report_fd, "open_tree", build_devices[i]);
  }
}

void fresh_tmpfs(int report_fd, const char *path, const char *options) {
  struct stat st;
  if (::stat(path, &st) != 0 && errno == ENOENT)
    return;  // nothing there to hide
  make_mount_point(report_fd, path);
  if (::mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
    give_up(report_fd, "mount tmpfs on", path);
}

void fresh_dev(int report_fd, const int (&device_trees)[build_device_count]) {
  if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0)
    give_up(report_fd, "mount tmpfs on", "/dev");
  for (int i = 0; i < build_device_count; ++i) {
    if (device_trees[i] < 0)
      continue;
    int fd = ::open(build_devices[i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
      give_up(report_fd, "open", build_devices[i]);
    (void)::close(fd);  // an empty file, only the mount point
    if (move_mount(device_trees[i], build_devices[i]) != 0)
      give_up(report_fd, "move_mount", build_devices[i]);
    (void)::close(device_trees[i]);  // attached: the descriptor is no longer needed
  }
  const char *links[][2] = {{"/proc/self/fd", "/dev/fd"},
                            {"/proc/self/fd/0", "/dev/stdin"},
                            {"/proc/self/fd/1", "/dev/stdout"},
                            {"/proc/self/fd/2", "/dev/stderr"}};
  for (const auto &link : links) {
    if (::symlink(link[0], link[1]) != 0)
      give_up(report_fd, "symlink", link[1]);
  }
  if (::mkdir("/dev/shm", 01777) != 0)
    give_up(report_fd, "mkdir", "/dev/shm");
  fresh_tmpfs(report_fd, "/dev/shm", "mode=1777");
  // Terminals of the build's own, for test suites that need one; the
  // system's terminals are not among them.
  if (::mkdir("/dev/pts", 0755) != 0)
    give_up(report_fd, "mkdir", "/dev/pts");
  if (::mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=0620") != 0)
    give_up(report_fd, "mount devpts on", "/dev/pts");
  if (::symlink("pts/ptmx", "/dev/ptmx") != 0)
    give_up(report_fd, "symlink", "/dev/ptmx");
}

}  // namespace runtime
