// The summary that ends the builds of a plan (deps-install, upgrade):
//   Summary:
//   NAME VERSION: RESULT (TIME)      for each package that was to be built,
//   NAME VERSION: not built          in queue order
//   N installed, M failed, K not built in TIME.
// RESULT is the outcome's text (packages/build/outcome.hpp); N counts the
// packages built and those taken from the package repository, M the failed
// and the refused. TIME is "12s", or "3m 04s" from a minute on. A
// package left out because it needs one that failed is
//   NAME VERSION: not built (needs FAILED)
// FAILED naming each failed package it needs, separated by spaces.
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
  std::string needs = {};  // not built: the failed packages it needs, or empty
};

// "12s", "3m 04s".
std::string duration_text(long long seconds);

// The line of one package: "NAME VERSION: RESULT (TIME)", "NAME VERSION:
// not built", "NAME VERSION: not built (needs FAILED)".
std::string summary_line_text(const SummaryLine &line);

void print_summary(const std::vector<SummaryLine> &lines, long long seconds);

}  // namespace packages
