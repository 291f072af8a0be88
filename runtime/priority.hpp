// The scheduling priority of the calling thread for a while: its niceness
// and, when asked, the idle I/O class. On Linux both belong to the thread,
// not the whole program, and whatever the thread starts inherits them, so
// the commands one thread runs can be put behind the machine's other work
// while those of other threads run as before.
#pragma once

namespace runtime {

class ThreadPriority {
public:
  // Niceness 1 to 19 (0 leaves it as it is); idle_io: the idle I/O class,
  // which gets the disk only when nothing else wants it. A priority that
  // cannot be had is passed over: the commands then run as they would have.
  ThreadPriority(int niceness, bool idle_io);
  // Puts back the niceness and I/O class the thread had.
  ~ThreadPriority();
  ThreadPriority(const ThreadPriority &) = delete;
  ThreadPriority &operator=(const ThreadPriority &) = delete;

private:
  int old_niceness_ = 0;
  int old_io_priority_ = 0;
  bool niced_ = false;
  bool io_set_ = false;
};

// The calling thread's niceness.
int thread_niceness();

// Whether the calling thread is in the idle I/O class.
bool thread_io_idle();

}  // namespace runtime
