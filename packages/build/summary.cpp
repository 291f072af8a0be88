/*
 * Words the results of the builds and prints them with their counts. print_summary puts each line
 * under a count and prints it through summary_line_text, which gets its time from duration_text.
 * The total time is the caller's figure, not a sum over the lines.
 */
#include "packages/build/summary.hpp"

#include "runtime/console.hpp"
#include "runtime/text.hpp"

namespace packages {

std::string duration_text(long long seconds) {
  if (seconds < 60)
    return std::to_string(seconds) + "s";
  // The zero keeps two digits: 184 seconds are 3 minutes and a rest of 4, so "3m 04s". Minutes are
  // not turned into hours: 3600 gives "60m 00s".
  long long rest = seconds % 60;
  return std::to_string(seconds / 60) + "m " + (rest < 10 ? "0" : "") + std::to_string(rest) + "s";
}

std::string summary_line_text(const SummaryLine &line) {
  // The version is the recipe's, as its .info writes it.
  std::string heading = runtime::text_shown(line.NAME + " " + line.VERSION) + ": ";
  if (!line.outcome)
    return heading + "not built" + (line.needs.empty() ? "" : " (needs " + line.needs + ")");
  return heading + std::string(outcome_text(*line.outcome)) + " (" + duration_text(line.seconds) +
         ")";
}

void print_summary(const std::vector<SummaryLine> &lines, long long seconds) {
  std::size_t installed = 0, failed = 0, not_built = 0;
  runtime::console_line("Summary:");
  for (const SummaryLine &line : lines) {
    // The empty outcome has to be tested first, as the later branches dereference it. An outcome
    // that went well without an install is printed but enters no count.
    if (!line.outcome)
      ++not_built;
    else if (was_installed(*line.outcome))
      ++installed;
    else if (!went_well(*line.outcome))
      ++failed;
    runtime::console_line(summary_line_text(line));
  }
  runtime::console_line(std::to_string(installed) + " installed, " + std::to_string(failed) +
                        " failed, " + std::to_string(not_built) + " not built in " +
                        duration_text(seconds) + ".");
}

}  // namespace packages
