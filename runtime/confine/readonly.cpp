#include "runtime/confine/readonly.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/confine/initreport.hpp"
#include "runtime/confine/mountcalls.hpp"
#include "runtime/confine/mountinfo.hpp"

namespace runtime {

int clone_tree(int report_fd, const char *path) {
  int tree = open_tree(path);
  if (tree < 0)
    give_up(report_fd, "open_tree", path);
  return tree;
}

void make_all_read_only(int report_fd, bool &have_setattr) {
  if (set_read_only(AT_FDCWD, "/", AT_RECURSIVE) == 0)
    return;
  if (errno != ENOSYS)
    give_up(report_fd, "mount_setattr", "/");
  have_setattr = false;
  static char table[1 << 20];  // static: the child may not allocate
  int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    give_up(report_fd, "open", "/proc/self/mountinfo");
  std::size_t size = 0;
  for (;;) {
    if (size == sizeof table - 1) {
      errno = EFBIG;
      give_up(report_fd, "read", "/proc/self/mountinfo");
    }
    ssize_t got = ::read(fd, table + size, sizeof table - 1 - size);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      give_up(report_fd, "read", "/proc/self/mountinfo");
    if (got == 0)
      break;
    size += static_cast<std::size_t>(got);
  }
  (void)::close(fd);  // read to its end; closing a read-only file loses nothing
  char *cursor = table;
  MountEntry entry;
  while (next_mount(cursor, table + size, entry)) {
    if (remount_read_only(entry.point, entry.flags) != 0)
      give_up(report_fd, "mount -o remount,bind,ro", entry.point);
  }
}

void make_mount_point(int report_fd, const char *path) {
  char prefix[PATH_MAX];
  std::size_t length = std::strlen(path);
  if (length >= sizeof prefix) {
    errno = ENAMETOOLONG;
    give_up(report_fd, "mkdir", path);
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
      give_up(report_fd, "mkdir", path);
  }
}

void attach(int report_fd, int tree, const char *path) {
  make_mount_point(report_fd, path);
  if (move_mount(tree, path) != 0)
    give_up(report_fd, "move_mount", path);
  (void)::close(tree);  // attached: the descriptor is no longer needed
}

}  // namespace runtime
