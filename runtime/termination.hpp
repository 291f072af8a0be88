// Ending early without leaving anything behind.
//
// A step that makes something which must not outlive the run (a private
// directory, runtime/privatedir.hpp) holds a LeftoverGuard while the thing
// exists, with the function that removes it. While any guard lives:
// - the signals that end a run, SIGHUP, SIGINT, SIGQUIT and SIGTERM (each
//   unless it was ignored when the first guard came), are caught, and the
//   handler only notes the signal;
// - the program ends by a noted signal at the next point that looks: before
//   and after each command the shell runner runs, and when the last guard
//   goes. A command that was itself ended by SIGINT or SIGQUIT (an interrupt
//   at the terminal, which the program ignores while a command runs) ends
//   the program in the same way;
// - the I/O failure report removes what the guards hold before the program
//   ends.
// Ending by a signal runs every guard's removal, newest first, and then
// raises the signal again at its default disposition, so that whoever
// started the run sees it end by that signal.
#pragma once

#include <functional>

namespace runtime {

class LeftoverGuard {
public:
  LeftoverGuard();
  // Forgets the removal; the last guard puts back the dispositions it found
  // and ends the program by a signal noted meanwhile.
  ~LeftoverGuard();
  LeftoverGuard(const LeftoverGuard &) = delete;
  LeftoverGuard &operator=(const LeftoverGuard &) = delete;

  // What removes the thing should the program end early.
  void guard(std::function<void()> remove) { remove_ = std::move(remove); }

private:
  friend void remove_leftovers();
  std::function<void()> remove_;
  LeftoverGuard *older_ = nullptr;
};

// Runs the removal of every living guard, newest first; for the I/O failure
// report. A removal may run a command: the program is ending already, so
// the runner does not end it again meanwhile.
void remove_leftovers();

// The ending signal noted while a guard lives and not yet acted on; 0 when
// there is none. A step that cannot stop between commands asks this to
// give up early and say so.
int noted_ending_signal();

// While a guard lives: ends the program when a signal was noted, or when
// wait_status (of a command that ran) says the command was ended by SIGINT
// or SIGQUIT. Does nothing while no guard lives.
void end_if_signalled(int wait_status = 0);

}  // namespace runtime
