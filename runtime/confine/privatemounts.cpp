/*
 * Builds the fresh /tmp-like mounts and the minimal /dev. clone_devices must run before fresh_dev,
 * because the new tmpfs hides the system's device nodes; the descriptors travel between them in
 * device_trees, where a negative entry marks a device to skip. fresh_dev attaches and closes those
 * descriptors and uses fresh_tmpfs for /dev/shm. A failing step ends the process through give_up,
 * so later steps can rely on earlier ones.
 */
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
      give_up(report_fd, Call::open_tree, device_place(i));
  }
}

void fresh_tmpfs(int report_fd, const char *path, Place place, const char *options) {
  struct stat st;
  // Only ENOENT skips the mount; after any other stat error the steps below still run, so the
  // place is not silently left uncovered.
  if (::stat(path, &st) != 0 && errno == ENOENT)
    return;  // nothing there to hide
  make_mount_point(report_fd, path, place);
  if (::mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
    give_up(report_fd, Call::mount_tmpfs, place);
}

void fresh_dev(int report_fd, const int (&device_trees)[build_device_count],
               const char *shm_options) {
  if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755,size=64k") != 0)
    give_up(report_fd, Call::mount_tmpfs, Place::dev);
  for (int i = 0; i < build_device_count; ++i) {
    if (device_trees[i] < 0)
      continue;
    // A device node can be mounted only over an existing non-directory, and the new tmpfs starts
    // empty.
    int fd = ::open(build_devices[i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
      give_up(report_fd, Call::open, device_place(i));
    (void)::close(fd);  // an empty file, only the mount point
    if (move_mount(device_trees[i], build_devices[i]) != 0)
      give_up(report_fd, Call::move_mount, device_place(i));
    (void)::close(device_trees[i]);  // attached: the descriptor is no longer needed
  }
  const Place links[] = {Place::dev_fd, Place::dev_stdin, Place::dev_stdout, Place::dev_stderr};
  const char *targets[] = {"/proc/self/fd", "/proc/self/fd/0", "/proc/self/fd/1",
                           "/proc/self/fd/2"};
  // symlink does not look at its target, so these links resolve when used, through whatever /proc
  // is mounted then.
  for (int i = 0; i < 4; ++i) {
    if (::symlink(targets[i], fixed_place(links[i])) != 0)
      give_up(report_fd, Call::symlink, links[i]);
  }
  // The directory must exist first, or fresh_tmpfs would return without mounting.
  if (::mkdir("/dev/shm", 01777) != 0)
    give_up(report_fd, Call::mkdir, Place::dev_shm);
  fresh_tmpfs(report_fd, "/dev/shm", Place::dev_shm, shm_options);
  // Terminals of the build's own, for test suites that need one; the
  // system's terminals are not among them.
  if (::mkdir("/dev/pts", 0755) != 0)
    give_up(report_fd, Call::mkdir, Place::dev_pts);
  if (::mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=0620") != 0)
    give_up(report_fd, Call::mount_devpts, Place::dev_pts);
  // The relative target leads from /dev to /dev/pts/ptmx, so opening /dev/ptmx takes a terminal
  // from the instance just mounted; ptmxmode=0666 lets every user open it.
  if (::symlink("pts/ptmx", "/dev/ptmx") != 0)
    give_up(report_fd, Call::symlink, Place::dev_ptmx);
}

}  // namespace runtime
