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

volatile std::sig_atomic_t interrupt_came = 0;

extern "C" void note_interrupt(int) { interrupt_came = 1; }

// Ignores signal, or with Interrupts::noted catches it with note_interrupt,
// and keeps the disposition it had in found. One the program ignores stays
// ignored: no interrupt is to come, and a command started after fork keeps
// it ignored too. sigaction fails only for invalid signal numbers.
void take_signal(int signal, CommandSignals::Interrupts interrupts, struct sigaction &found) {
  (void)sigaction(signal, nullptr, &found);
  struct sigaction taken = {};
  sigemptyset(&taken.sa_mask);
  taken.sa_handler = SIG_IGN;
  if (interrupts == CommandSignals::Interrupts::noted && found.sa_handler != SIG_IGN) {
    taken.sa_handler = note_interrupt;
    taken.sa_flags = SA_RESTART;
  }
  (void)sigaction(signal, &taken, nullptr);
}

}  // namespace

CommandSignals::CommandSignals(Interrupts interrupts) {
  SharedDispositions &state = shared();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.holders++ == 0) {
      interrupt_came = 0;
      take_signal(SIGINT, interrupts, state.found_int);
      take_signal(SIGQUIT, interrupts, state.found_quit);
    }
    old_int_ = state.found_int;
    old_quit_ = state.found_quit;
  }
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  // pthread_sigmask fails only for an invalid argument.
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

bool CommandSignals::interrupt_noted() { return interrupt_came != 0; }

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
