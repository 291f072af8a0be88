#include "runtime/termination.hpp"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace runtime {

namespace {

constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int signal_count = sizeof ending_signals / sizeof ending_signals[0];

LeftoverGuard *newest_guard = nullptr;
struct sigaction found_actions[signal_count];
volatile std::sig_atomic_t noted_signal = 0;
// While the guards' removals run: a removal may run a command (stopping an
// agent), whose runner must not end the program again in the middle.
bool removing = false;

extern "C" void note_signal(int signal) { noted_signal = signal; }

// sigaction fails only for invalid signal numbers, which these are not.
void catch_ending_signals() {
  struct sigaction catcher = {};
  catcher.sa_handler = note_signal;
  catcher.sa_flags = SA_RESTART;
  sigemptyset(&catcher.sa_mask);
  for (int i = 0; i < signal_count; ++i) {
    (void)sigaction(ending_signals[i], nullptr, &found_actions[i]);
    if (found_actions[i].sa_handler != SIG_IGN)
      (void)sigaction(ending_signals[i], &catcher, nullptr);
  }
}

void put_back_ending_signals() {
  for (int i = 0; i < signal_count; ++i)
    (void)sigaction(ending_signals[i], &found_actions[i], nullptr);
}

[[noreturn]] void end_by_signal(int signal) {
  noted_signal = signal;  // what the removals are told
  remove_leftovers();
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)sigaction(signal, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  (void)sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)raise(signal);
  _exit(128 + signal);  // not reached: each of the four ends a program by default
}

}  // namespace

LeftoverGuard::LeftoverGuard() : older_(newest_guard) {
  if (older_ == nullptr)
    catch_ending_signals();
  newest_guard = this;
}

LeftoverGuard::~LeftoverGuard() {
  LeftoverGuard **link = &newest_guard;
  while (*link != this)
    link = &(*link)->older_;
  *link = older_;
  if (newest_guard != nullptr)
    return;
  put_back_ending_signals();
  if (noted_signal != 0)
    end_by_signal(noted_signal);
}

void remove_leftovers() {
  removing = true;
  for (LeftoverGuard *guard = newest_guard; guard != nullptr; guard = guard->older_) {
    if (guard->remove_)
      guard->remove_();
  }
}

int noted_ending_signal() { return newest_guard == nullptr ? 0 : noted_signal; }

void end_if_signalled(int wait_status) {
  if (newest_guard == nullptr || removing)
    return;
  int signal = noted_signal;
  if (signal == 0 && wait_status != -1 && WIFSIGNALED(wait_status) &&
      (WTERMSIG(wait_status) == SIGINT || WTERMSIG(wait_status) == SIGQUIT))
    signal = WTERMSIG(wait_status);
  if (signal != 0)
    end_by_signal(signal);
}

}  // namespace runtime
