// pkgkiln: builds and installs packages from a local copy of a repository
// of Slackware build recipes.
#include <csignal>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "runtime/console.hpp"
#include "runtime/iofailure.hpp"

int main(int argc, char **argv) {
  // A command's status is lost when the program was started with SIGCHLD
  // ignored, so its default disposition is set back first.
  (void)signal(SIGCHLD, SIG_DFL);  // fails only for an invalid signal number
  runtime::console_start();
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int status = cli::run_pkgkiln(args);
    runtime::console_flush();
    return status;
  } catch (...) {
    // The program throws nothing of its own: whatever arrives here is an
    // allocation that failed (std::bad_alloc, std::length_error).
    runtime::out_of_memory();
  }
}
