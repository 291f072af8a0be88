// The signal state of the program while a command it started runs.
//
// While a CommandSignals object lives, the interrupt and quit signals are
// ignored and the child-termination signal is blocked, as system(3) does;
// its destruction puts back the dispositions and the mask it found. A child
// process restores the program's own state before it executes the command,
// through posix_spawn's attributes or, after fork, with restore_in_child.
//
// The dispositions belong to the whole program, the mask to each thread:
// while commands run side by side on several threads, the first of the
// living objects sets the dispositions and the last puts back those the
// first found; each object blocks and puts back its own thread's mask.
#pragma once

#include <csignal>

namespace runtime {

class CommandSignals {
public:
  CommandSignals();
  ~CommandSignals();
  CommandSignals(const CommandSignals &) = delete;
  CommandSignals &operator=(const CommandSignals &) = delete;

  // The signals the child must set back to their default disposition: those
  // of the two that the program did not ignore itself.
  sigset_t child_defaults() const;
  // The signal mask the program had.
  const sigset_t &old_mask() const { return old_mask_; }

  // In a child made by fork: the dispositions and the mask the program had
  // before, with async-signal-safe calls only.
  void restore_in_child() const;

private:
  struct sigaction old_int_;
  struct sigaction old_quit_;
  sigset_t old_mask_;
};

}  // namespace runtime
