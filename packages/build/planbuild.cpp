#include "packages/build/planbuild.hpp"

#include "runtime/console.hpp"

namespace packages {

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
  if (plan_confirmed(plan) && !build_plan(run, plan))
    return false;
  runtime::console_line();
  return true;
}

}  // namespace packages
