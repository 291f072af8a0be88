// The summary that ends the builds of a plan (deps-install, upgrade):
//   Summary:
//   NAME VERSION: RESULT (TIME)      for each package that was to be built,
//   NAME VERSION: not built          in queue order
//   N installed, M failed, K not built in TIME.
// RESULT is the outcome's text (packages/build/outcome.hpp); M counts the
// failed and the refused. TIME is "12s", or "3m 04s" from a minute on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packages/build/outcome.hpp"

namespace packages {

struct SummaryLine {
  std::string NAME;
  std::string VERSION;
  std::optional<Outcome> outcome;  // nothing: not built
  long long seconds = 0;
};

// "12s", "3m 04s".
std::string duration_text(long long seconds);

void print_summary(const std::vector<SummaryLine> &lines, long long seconds);

}  // namespace packages
