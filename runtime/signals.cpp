#include "runtime/signals.hpp"

#include <initializer_list>
#include <mutex>
#include <pthread.h>

namespace runtime {

namespace {

// The program's dispositions while commands run, shared by every living
// CommandSignals.
struct SharedDispositions {
  std::mutex lock;
  int holders = 0;
  struct sigaction found_int;   // what the first holder found
  struct sigaction found_quit;
};

SharedDispositions &shared() {
  static SharedDispositions state;
  return state;
}

}  // namespace

CommandSignals::CommandSignals() {
  SharedDispositions &state = shared();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.holders++ == 0) {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      // sigaction and pthread_sigmask fail only for invalid signal numbers.
      (void)sigaction(SIGINT, &ignore, &state.found_int);
      (void)sigaction(SIGQUIT, &ignore, &state.found_quit);
    }
    old_int_ = state.found_int;
    old_quit_ = state.found_quit;
  }
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  (void)pthread_sigmask(SIG_BLOCK, &child, &old_mask_);
}

CommandSignals::~CommandSignals() {
  SharedDispositions &state = shared();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (--state.holders == 0) {
      (void)sigaction(SIGINT, &state.found_int, nullptr);
      (void)sigaction(SIGQUIT, &state.found_quit, nullptr);
    }
  }
  (void)pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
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
