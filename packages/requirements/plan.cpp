/*
 * Counts and prints a build plan: the numbered packages, then the totals, then the README notices,
 * which take a second pass so that they follow the summary.
 */
#include "packages/requirements/plan.hpp"

#include "runtime/console.hpp"

namespace packages {

std::size_t to_build(const Plan &plan) {
  std::size_t M = 0;
  for (const PlanEntry &entry : plan)
    M += entry.to_build ? 1 : 0;
  return M;
}

void print_plan(const Plan &plan) {
  // Raised as each line is made, so it ends as the total; an empty plan prints "0 packages, 0 to
  // build."
  std::size_t N = 0;
  for (const PlanEntry &entry : plan) {
    std::string line =
        std::to_string(++N) + ": " + entry.package.name + " (" + entry.package.category + ")";
    if (entry.installed)
      line += " installed " + *entry.installed;
    runtime::console_line(line);
  }
  runtime::console_line(std::to_string(N) + " packages, " + std::to_string(to_build(plan)) +
                        " to build.");
  for (const PlanEntry &entry : plan) {
    if (entry.package.readme_requirements)
      runtime::console_line(entry.package.name + " names optional requirements in its README.");
  }
}

}  // namespace packages
