#include "cli/upgrade.hpp"

#include <map>
#include <set>

#include "packages/branch/branch.hpp"
#include "packages/build/planbuild.hpp"
#include "packages/installed/installed.hpp"
#include "packages/installed/outdated.hpp"
#include "packages/requirements/branchqueue.hpp"
#include "packages/requirements/dependents.hpp"
#include "runtime/console.hpp"
#include "runtime/text.hpp"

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

// "Left out, held: A B.", when any of the packages to rebuild are held.
void say_held(const std::vector<std::string> &held) {
  if (held.empty())
    return;
  std::string line = "Left out, held:";
  for (const std::string &name : held)
    line += " " + name;
  runtime::console_line(line + ".");
}

// Of roots, those whose own queue has no fault; each other one is left
// out, with "Leaving out NAME: FAULT", so that one recipe's fault stops
// nothing else.
std::vector<std::string> buildable(const std::vector<std::string> &roots,
                                   const packages::RecipeLookup &lookup, const std::string &V) {
  std::vector<std::string> kept;
  for (const std::string &root : roots) {
    packages::Queue queue = packages::build_queue({root}, lookup, V);
    if (queue.error.empty())
      kept.push_back(root);
    else
      runtime::console_line(runtime::text_shown("Leaving out " + root + ": " + queue.error));
  }
  return kept;
}

// Builds anew the packages rebuilt (the outdated ones, or the dependents)
// with the requirements not installed, in the order of their queue, once
// asked: those among them whose queue has a fault are left out and said.
// The exit status: 1 as well when one was left out.
int build_rebuilds(const RunValues &run, const std::vector<std::string> &rebuilt,
                   const packages::RecipeLookup &lookup,
                   const packages::PackageDatabase &database) {
  std::vector<std::string> kept = buildable(rebuilt, lookup, run.V);
  int left_out = kept.size() < rebuilt.size() ? 1 : 0;
  if (kept.empty())
    return left_out;
  packages::Queue queue = packages::build_queue(kept, lookup, run.V);
  if (!queue.error.empty()) {
    runtime::console_line(runtime::text_shown(queue.error));
    return 1;
  }
  packages::Plan plan =
      upgrade_plan(queue, database, std::set<std::string>(kept.begin(), kept.end()));
  packages::print_plan(plan);
  packages::PackageRun build_run = package_run(run, true);
  return packages::install_plan(build_run, plan) ? left_out : 1;
}

}  // namespace

int outdated_command(const RunValues &run, const std::string &PACKAGE_DB) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  if (!branch.has_copy()) {
    runtime::console_line(packages::no_local_copy(run.V));
    return 1;
  }
  packages::PackageDatabase database(PACKAGE_DB);
  std::size_t N = 0;
  for (const packages::Comparison &comparison : packages::compare_with_branch(database, branch)) {
    std::string line = packages::comparison_line(comparison, run.V);
    bool held = run.settings.is_held(comparison.installed.name);
    if (!line.empty())
      runtime::console_line(runtime::text_shown(line) + (held ? " (held)" : ""));
    N += comparison.outdated && !held ? 1 : 0;
  }
  runtime::console_line(std::to_string(N) + " outdated.");
  return 0;
}

int upgrade_command(const RunValues &run, const std::string &PACKAGE_DB) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  if (!branch.has_copy()) {
    runtime::console_line(packages::no_local_copy(run.V));
    return 1;
  }
  packages::PackageDatabase database(PACKAGE_DB);
  std::vector<std::string> outdated;
  std::vector<std::string> held;
  for (const packages::Comparison &comparison : packages::compare_with_branch(database, branch)) {
    if (comparison.outdated)
      (run.settings.is_held(comparison.installed.name) ? held : outdated)
          .push_back(comparison.installed.name);
  }
  say_held(held);
  if (outdated.empty()) {
    runtime::console_line("Nothing to upgrade.");
    return 0;
  }
  // Each recipe read once, however many queues need it.
  std::map<std::string, std::optional<packages::Recipe>> read;
  packages::RecipeLookup lookup = [&](const std::string &NAME) {
    auto found = read.find(NAME);
    if (found == read.end())
      found = read.emplace(NAME, packages::branch_recipe(branch, NAME)).first;
    return found->second;
  };
  return build_rebuilds(run, outdated, lookup, database);
}

int rebuild_dependents_command(const RunValues &run, const std::string &PACKAGE_DB,
                               const std::string &NAME) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  packages::RequirementTable table = packages::branch_requirement_table(branch);
  packages::PackageDatabase database(PACKAGE_DB);
  bool in_branch = branch.category_of(NAME).has_value();
  if (!in_branch && !packages::required_by_installed(table, database, NAME)) {
    runtime::console_line(packages::no_such_package(NAME, run.V));
    return 1;
  }
  packages::Dependents dependents = packages::dependents_of(table, NAME, run.V);
  if (!dependents.error.empty()) {
    runtime::console_line(dependents.error);
    return 1;
  }
  std::vector<std::string> rebuilt;
  std::vector<std::string> held;
  for (const packages::Dependent &dependent : dependents.packages) {
    const packages::PackageName *installed = database.find(dependent.name);
    if (installed && packages::is_repository_build(*installed))
      (run.settings.is_held(dependent.name) ? held : rebuilt).push_back(dependent.name);
  }
  say_held(held);
  if (rebuilt.empty()) {
    runtime::console_line("Nothing to rebuild.");
    return 0;
  }
  // NAME gone from the branch but installed stays as it is: it needs
  // nothing the rebuilds would have to build.
  packages::RecipeLookup lookup = [&](const std::string &name) -> std::optional<packages::Recipe> {
    if (auto found = table.find(name); found != table.end())
      return found->second;
    if (name == NAME && !in_branch && database.find(NAME))
      return packages::Recipe{};
    return std::nullopt;
  };
  return build_rebuilds(run, rebuilt, lookup, database);
}

}  // namespace cli
