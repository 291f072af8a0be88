#include "runtime/signals.hpp"

#include <initializer_list>

namespace runtime {

CommandSignals::CommandSignals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // sigaction and sigprocmask fail only for invalid signal numbers.
  (void)sigaction(SIGINT, &ignore, &old_int_);
  (void)sigaction(SIGQUIT, &ignore, &old_quit_);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  (void)sigprocmask(SIG_BLOCK, &child, &old_mask_);
}

CommandSignals::~CommandSignals() {
  (void)sigaction(SIGINT, &old_int_, nullptr);
  (void)sigaction(SIGQUIT, &old_quit_, nullptr);
  (void)sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

sigset_t CommandSignals::child_defaults() const {
  sigset_t set;
  sigemptyset(&set);
  if (old_int_.sa_handler != SIG_IGN)
    sigaddset(&set, SIGINT);
  if (old_quit_.sa_handler != SIG_IGN)
    sigaddset(&set, SIGQUIT);
  return set;
}

void CommandSignals::restore_in_child() const {
  // What posix_spawn's POSIX_SPAWN_SETSIGDEF and POSIX_SPAWN_SETSIGMASK do.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigset_t defaults = child_defaults();
  // As in the constructor, these fail only for invalid signal numbers.
  for (int signal : {SIGINT, SIGQUIT}) {
    if (sigismember(&defaults, signal) == 1)
      (void)sigaction(signal, &default_action, nullptr);
  }
  (void)sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace runtime
