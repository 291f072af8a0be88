#include "runtime/lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/iofailure.hpp"
#include "runtime/writeall.hpp"

namespace runtime {

namespace {

constexpr int lock_open_flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;

int open_retrying(const std::string &path, int flags, mode_t mode) {
  int fd;
  do
    fd = ::open(path.c_str(), flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the flock on fd without waiting: 0, EWOULDBLOCK when another holds
// it, or the error.
int lock_now(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return 0;
    if (errno != EINTR)
      return errno;
  }
}

std::string machine_lock_path() {
  struct stat st;
  bool run_lock = ::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode);
  return run_lock ? "/run/lock/pkgkiln.lock" : "/var/lock/pkgkiln.lock";
}

// Whether st is a lock file pkgkiln made: root's, a regular file of one
// name that no one else may open.
bool is_own_lock_file(const struct stat &st) {
  return S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 && (st.st_mode & 077) == 0;
}

// The machine lock file, opened; -1 with the error in error. What stands
// at its name and is not such a file is removed, once: only while the name
// still stands for what was looked at, so that a lock file another run
// made meanwhile stays.
int open_machine_lock_file(const std::string &path, int &error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_NONBLOCK: a fifo at the name must not hold the run in open.
    int fd = open_retrying(path, lock_open_flags | O_NONBLOCK, 0600);
    struct stat opened{};
    bool looked = fd >= 0 && ::fstat(fd, &opened) == 0;
    if (looked && is_own_lock_file(opened))
      return fd;
    error = fd >= 0 ? EEXIST : errno;
    if (fd >= 0)
      (void)::close(fd);  // opened to look at: nothing written to lose
    bool others = looked || error == ELOOP || error == EACCES || error == EPERM;
    if (!others)
      return -1;
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0) {
      if (errno == ENOENT)
        continue;  // gone meanwhile: made anew
      error = errno;
      return -1;
    }
    bool same = !looked || (named.st_dev == opened.st_dev && named.st_ino == opened.st_ino);
    if (same && !is_own_lock_file(named) && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = errno;
      return -1;
    }
  }
  return -1;
}

// The process id the holder of the lock file fd wrote; it writes it just
// after taking the lock, so an empty file is read again for a while.
std::string holder_of(int fd) {
  for (int tries = 0; tries < 100; ++tries) {
    char text[32];
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
      holder += text[i];
    if (!holder.empty())
      return holder;
    ::usleep(10000);
  }
  return {};
}

}  // namespace

bool take_run_lock(const std::string &ROOTDIR) {
  std::string path = ROOTDIR + "/run.lock";
  int fd = open_retrying(path, lock_open_flags, 0600);
  if (fd < 0)
    io_failure(errno);
  int error = lock_now(fd);
  if (error == 0)
    return true;  // the descriptor stays open, and the lock held, until the end
  if (error == EWOULDBLOCK) {
    (void)::close(fd);  // opened only to be locked: nothing written to lose
    return false;
  }
  io_failure(error);
}

MachineLock take_machine_lock() {
  MachineLock lock;
  lock.path = machine_lock_path();
  int fd = open_machine_lock_file(lock.path, lock.error);
  if (fd < 0)
    return lock;
  lock.error = lock_now(fd);
  if (lock.error == EWOULDBLOCK) {
    lock.error = 0;
    lock.holder = holder_of(fd);
    (void)::close(fd);  // only read: nothing to lose
    return lock;
  }
  if (lock.error != 0) {
    (void)::close(fd);  // never locked: nothing written to lose
    return lock;
  }
  // The descriptor stays open, and the lock held, until the end. The
  // process id is only for the message of another run: when it cannot be
  // written, that run says no number.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0)
    (void)write_all(fd, pid);
  lock.taken = true;
  return lock;
}

}  // namespace runtime
