#include "runtime/priority.hpp"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace runtime {

namespace {

// The kernel's I/O priority values (linux/ioprio.h): a class in the bits
// from 13 up, its level below.
constexpr int io_who_process = 1;
constexpr int io_class_shift = 13;
constexpr int io_class_idle = 3;

pid_t thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

int io_priority_of(pid_t thread) {
  return static_cast<int>(::syscall(SYS_ioprio_get, io_who_process, thread));
}

int set_io_priority(pid_t thread, int value) {
  return static_cast<int>(::syscall(SYS_ioprio_set, io_who_process, thread, value));
}

}  // namespace

ThreadPriority::ThreadPriority(int niceness, bool idle_io) {
  pid_t self = thread_id();
  if (niceness > 0) {
    errno = 0;
    int old = ::getpriority(PRIO_PROCESS, static_cast<id_t>(self));
    // -1 is a niceness too: only errno tells a failure.
    if (errno == 0) {
      old_niceness_ = old;
      niced_ = ::setpriority(PRIO_PROCESS, static_cast<id_t>(self), niceness) == 0;
    }
  }
  if (idle_io) {
    int old = io_priority_of(self);
    if (old >= 0) {
      old_io_priority_ = old;
      io_set_ = set_io_priority(self, io_class_idle << io_class_shift) == 0;
    }
  }
}

ThreadPriority::~ThreadPriority() {
  pid_t self = thread_id();
  // Raising a thread's priority again needs root's privilege, which the
  // builds' runs have; without it the thread stays where it was put, and
  // what it runs later runs behind the machine's work too.
  if (niced_)
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(self), old_niceness_);
  if (io_set_)
    (void)set_io_priority(self, old_io_priority_);
}

int thread_niceness() {
  errno = 0;
  int niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread_id()));
  return errno == 0 ? niceness : 0;
}

bool thread_io_idle() {
  int value = io_priority_of(thread_id());
  return value >= 0 && (value >> io_class_shift) == io_class_idle;
}

}  // namespace runtime
