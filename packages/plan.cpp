/*
 * Counts, shows and carries out a build plan. Each step walks the same vector in queue order, and
 * to_build supplies the number for both the summary and the question. install_plan asks first,
 * then passes the one PackageRun to every build, so a proof found for one package can serve the
 * next.
 */
#include "packages/plan.hpp"

#include "runtime/console.hpp"

namespace packages {

std::size_t to_build(const Plan &plan) {
  std::size_t M = 0;
  for (const PlanEntry &entry : plan)
    M += entry.to_build ? 1 : 0;
  return M;
}

void print_plan(const Plan &plan) {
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

namespace {

bool plan_confirmed(const Plan &plan) {
  runtime::console_line("Build and install " + std::to_string(to_build(plan)) +
                        " packages? (y|n)");
  runtime::console_write(">");
  return runtime::console_answer() == "y";
}

// Builds each package to build until one fails; false then.
bool build_plan(PackageRun &run, const Plan &plan) {
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const QueueEntry &package = plan[i].package;
    // The short circuit keeps install_match from running for entries not to be built. With B and C
    // to build and B failing, the loop below collects " C" and the line reads "Stopped at B; not
    // built: C."
    if (!plan[i].to_build || install_match(run, package.category, package.name))
      continue;
    std::string left;
    for (std::size_t j = i + 1; j < plan.size(); ++j) {
      if (plan[j].to_build)
        left += " " + plan[j].package.name;
    }
    std::string ending = left.empty() ? "." : "; not built:" + left + ".";
    runtime::console_line("Stopped at " + package.name + ending);
    return false;
  }
  return true;
}

}  // namespace

bool install_plan(PackageRun &run, const Plan &plan) {
  // Any answer but "y" skips build_plan and still ends with the empty line and true.
  if (plan_confirmed(plan) && !build_plan(run, plan))
    return false;
  runtime::console_line();
  return true;
}

}  // namespace packages
