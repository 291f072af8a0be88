#include "cli/upgrade.hpp"

#include <set>

#include "packages/branch/branch.hpp"
#include "packages/build/planbuild.hpp"
#include "packages/installed/installed.hpp"
#include "packages/installed/outdated.hpp"
#include "packages/requirements/branchqueue.hpp"
#include "runtime/console.hpp"

namespace cli {

namespace {

// The outdated packages and the requirements not installed; all are built.
packages::Plan upgrade_plan(const packages::Queue &queue,
                            const packages::PackageDatabase &database,
                            const std::set<std::string> &outdated) {
  packages::Plan plan;
  for (const packages::QueueEntry &entry : queue.entries) {
    const packages::PackageName *installed = database.find(entry.name);
    if (installed && !outdated.contains(entry.name))
      continue;
    packages::PlanEntry planned;
    planned.package = entry;
    if (installed)
      planned.installed = packages::installed_as(*installed);
    planned.to_build = true;
    plan.push_back(std::move(planned));
  }
  return plan;
}

}  // namespace

int outdated_command(const RunValues &run, const std::string &PACKAGE_DB) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  packages::PackageDatabase database(PACKAGE_DB);
  std::size_t N = 0;
  for (const packages::Comparison &comparison : packages::compare_with_branch(database, branch)) {
    std::string line = packages::comparison_line(comparison, run.V);
    bool held = run.settings.is_held(comparison.installed.name);
    if (!line.empty())
      runtime::console_line(line + (held ? " (held)" : ""));
    N += comparison.outdated && !held ? 1 : 0;
  }
  runtime::console_line(std::to_string(N) + " outdated.");
  return 0;
}

int upgrade_command(const RunValues &run, const std::string &PACKAGE_DB) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  packages::PackageDatabase database(PACKAGE_DB);
  std::vector<std::string> outdated;
  for (const packages::Comparison &comparison : packages::compare_with_branch(database, branch)) {
    if (comparison.outdated && !run.settings.is_held(comparison.installed.name))
      outdated.push_back(comparison.installed.name);
  }
  if (outdated.empty()) {
    runtime::console_line("Nothing to upgrade.");
    return 0;
  }
  packages::Queue queue = packages::branch_queue(branch, outdated);
  if (!queue.error.empty()) {
    runtime::console_line(queue.error);
    return 1;
  }
  packages::Plan plan =
      upgrade_plan(queue, database, std::set<std::string>(outdated.begin(), outdated.end()));
  packages::print_plan(plan);
  packages::PackageRun build_run = package_run(run, true);
  return packages::install_plan(build_run, plan) ? 0 : 1;
}

}  // namespace cli
