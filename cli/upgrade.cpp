#include "cli/upgrade.hpp"

#include <set>

#include "packages/branch/branch.hpp"
#include "packages/build/planbuild.hpp"
#include "packages/installed/installed.hpp"
#include "packages/installed/outdated.hpp"
#include "packages/requirements/branchqueue.hpp"
#include "packages/requirements/dependents.hpp"
#include "runtime/console.hpp"

namespace cli {

namespace {

// The outdated (or otherwise rebuilt) packages and the requirements not
// installed; all are built.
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

// Shows the queue of the packages rebuilt with the requirements not
// installed, asks once and builds it; a fault of the queue is said instead.
// The exit status.
int build_rebuilds(const RunValues &run, const packages::Queue &queue,
                   const packages::PackageDatabase &database,
                   const std::vector<std::string> &rebuilt) {
  if (!queue.error.empty()) {
    runtime::console_line(queue.error);
    return 1;
  }
  packages::Plan plan =
      upgrade_plan(queue, database, std::set<std::string>(rebuilt.begin(), rebuilt.end()));
  packages::print_plan(plan);
  packages::PackageRun build_run = package_run(run, true);
  return packages::install_plan(build_run, plan) ? 0 : 1;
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
  return build_rebuilds(run, packages::branch_queue(branch, outdated), database, outdated);
}

int rebuild_dependents_command(const RunValues &run, const std::string &PACKAGE_DB,
                               const std::string &NAME) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  if (!branch.category_of(NAME)) {
    runtime::console_line(packages::no_such_package(NAME, run.V));
    return 1;
  }
  packages::RequirementTable table = packages::branch_requirement_table(branch);
  packages::Dependents dependents = packages::dependents_of(table, NAME, run.V);
  if (!dependents.error.empty()) {
    runtime::console_line(dependents.error);
    return 1;
  }
  packages::PackageDatabase database(PACKAGE_DB);
  std::vector<std::string> rebuilt;
  for (const packages::Dependent &dependent : dependents.packages) {
    const packages::PackageName *installed = database.find(dependent.name);
    if (installed && packages::is_repository_build(*installed) &&
        !run.settings.is_held(dependent.name))
      rebuilt.push_back(dependent.name);
  }
  if (rebuilt.empty()) {
    runtime::console_line("Nothing to rebuild.");
    return 0;
  }
  return build_rebuilds(run, packages::build_queue(rebuilt, packages::table_lookup(table), run.V),
                        database, rebuilt);
}

}  // namespace cli
