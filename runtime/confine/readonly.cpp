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

int clone_tree(int report_fd, const char *path, Place place) {
  int tree = open_tree(path);
  if (tree < 0)
    give_up(report_fd, Call::open_tree, place);
  return tree;
}

void make_all_read_only(int report_fd, bool &have_setattr) {
  if (set_read_only(AT_FDCWD, "/", AT_RECURSIVE) == 0)
    return;
  if (errno != ENOSYS)
    give_up(report_fd, Call::mount_setattr, Place::root);
  have_setattr = false;
  static char table[1 << 20];  // static: the child may not allocate
  int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    give_up(report_fd, Call::open, Place::mountinfo);
  std::size_t size = 0;
  for (;;) {
    if (size == sizeof table - 1) {
      errno = EFBIG;
      give_up(report_fd, Call::read, Place::mountinfo);
    }
    ssize_t got = ::read(fd, table + size, sizeof table - 1 - size);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      give_up(report_fd, Call::read, Place::mountinfo);
    if (got == 0)
      break;
    size += static_cast<std::size_t>(got);
  }
  (void)::close(fd);  // read to its end; closing a read-only file loses nothing
  char *cursor = table;
  MountEntry entry;
  while (next_mount(cursor, table + size, entry)) {
    if (remount_read_only(entry.point, entry.flags) != 0)
      give_up(report_fd, Call::remount_ro);  // a mount point of its own: none of the places
  }
}

void make_mount_point(int report_fd, const char *path, Place place) {
  char prefix[PATH_MAX];
  std::size_t length = std::strlen(path);
  if (length >= sizeof prefix) {
    errno = ENAMETOOLONG;
    give_up(report_fd, Call::mkdir, place);
  }
  for (std::size_t end = 1; end <= length; ++end) {
    if (end < length && path[end] != '/')
      continue;
    std::memcpy(prefix, path, end);
    prefix[end] = '\0';
    struct stat st;
    if (::stat(prefix, &st) == 0 && S_ISDIR(st.st_mode))
      continue;
    if (::mkdir(prefix, 0755) != 0) {
      if (errno != EEXIST)
        give_up(report_fd, Call::mkdir, place);
      continue;
    }
    // Searchable by the build's root (the system's root's directory is
    // nobody's to it) whatever the program's umask.
    if (::chmod(prefix, 0755) != 0)
      give_up(report_fd, Call::mkdir, place);
  }
}

void attach(int report_fd, int tree, const char *path, Place place) {
  make_mount_point(report_fd, path, place);
  if (move_mount(tree, path) != 0)
    give_up(report_fd, Call::move_mount, place);
  (void)::close(tree);  // attached: the descriptor is no longer needed
}

}  // namespace runtime
