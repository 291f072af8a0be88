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
//
// A first object made to note interrupts (Interrupts::noted) catches the
// two signals instead of ignoring them, with a handler that only notes
// that one came: the program goes on as when they are ignored, the
// commands start with the program's own dispositions all the same, and a
// caller that holds it around commands on other threads learns of an
// interrupt that came while none of them ran (interrupt_noted).
#pragma once

#include <csignal>

namespace runtime {

class CommandSignals {
public:
  enum class Interrupts { ignored, noted };

  explicit CommandSignals(Interrupts interrupts = Interrupts::ignored);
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

  // Whether an interrupt or a quit came since a first object that notes
  // them was made.
  static bool interrupt_noted();

private:
  struct sigaction old_int_;
  struct sigaction old_quit_;
  sigset_t old_mask_;
};

}  // namespace runtime
