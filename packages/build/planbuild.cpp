#include "packages/build/planbuild.hpp"

#include <chrono>
#include <memory>

#include "packages/build/planahead.hpp"
#include "packages/build/summary.hpp"
#include "runtime/console.hpp"

namespace packages {

namespace {

using Clock = std::chrono::steady_clock;

long long seconds_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
}

bool plan_confirmed(const Plan &plan) {
  return runtime::console_yes("Build and install " + std::to_string(to_build(plan)) +
                              " packages? (y|n)");
}

// "Stopped at NAME; not built: A B C.": the packages after NAME to build.
void say_stop(const Plan &plan, const std::string &NAME) {
  std::string left;
  bool after = false;
  for (const PlanEntry &entry : plan) {
    if (after && entry.to_build)
      left += " " + entry.package.name;
    after = after || entry.package.name == NAME;
  }
  std::string ending = left.empty() ? "." : "; not built:" + left + ".";
  runtime::console_line("Stopped at " + NAME + ending);
}

// Builds each package to build until one fails; false then. Each package to
// build gets its line of the summary, in plan order.
bool build_plan(PackageRun &run, const Plan &plan, std::vector<SummaryLine> &summary) {
  bool stopped = false;
  for (const PlanEntry &entry : plan) {
    const QueueEntry &package = entry.package;
    if (!entry.to_build)
      continue;
    summary.push_back(SummaryLine{package.name, package.version, std::nullopt, 0});
    if (stopped)
      continue;
    Clock::time_point start = Clock::now();
    Outcome outcome = install_match(run, package.category, package.name);
    summary.back().outcome = outcome;
    summary.back().seconds = seconds_since(start);
    stopped = !went_well(outcome);
    if (stopped)
      say_stop(plan, package.name);
  }
  return !stopped;
}

}  // namespace

bool install_plan(PackageRun &run, const Plan &plan) {
  if (!plan_confirmed(plan)) {
    runtime::console_line();
    return true;
  }
  Clock::time_point start = Clock::now();
  std::vector<BranchPackage> building;
  for (const PlanEntry &entry : plan) {
    if (entry.to_build)
      building.push_back(BranchPackage{entry.package.name, entry.package.category});
  }
  std::unique_ptr<DownloadsAhead> ahead = start_downloads_ahead(run, building);
  run.ahead = ahead.get();
  std::vector<SummaryLine> summary;
  bool built = build_plan(run, plan, summary);
  if (ahead)
    ahead->stop();  // after a stop, what still runs ends here
  run.ahead = nullptr;
  runtime::console_line();
  print_summary(summary, seconds_since(start));
  return built;
}

}  // namespace packages
