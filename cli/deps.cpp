/*
 * Turns one package name into the branch's build queue, marks every entry against the package
 * database and prints the resulting plan. With INSTALL the same plan then goes to install_plan, so
 * what was shown and what is built start from one marking.
 */
#include "cli/deps.hpp"

#include "packages/branch/branch.hpp"
#include "packages/build/planbuild.hpp"
#include "packages/installed/installed.hpp"
#include "packages/requirements/branchqueue.hpp"
#include "runtime/console.hpp"
#include "runtime/text.hpp"

namespace cli {

namespace {

// The queue with what is installed: every package is built that is not
// installed, and NAME always.
packages::Plan deps_plan(const packages::Queue &queue, const packages::PackageDatabase &database,
                         const std::string &NAME) {
  packages::Plan plan;
  for (const packages::QueueEntry &entry : queue.entries) {
    packages::PlanEntry planned;
    planned.package = entry;
    if (const packages::PackageName *installed = database.find(entry.name))
      planned.installed = packages::installed_as(*installed);
    // Only presence counts, not the version: an installed requirement is left alone even when the
    // branch has another version. NAME is the exception, so asking for a package that is already
    // installed builds it again.
    planned.to_build = !planned.installed || entry.name == NAME;
    plan.push_back(std::move(planned));
  }
  return plan;
}

}  // namespace

int deps_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME,
                 bool INSTALL) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  packages::Queue queue = packages::branch_queue(branch, {NAME});
  if (!queue.error.empty()) {
    runtime::console_line(runtime::text_shown(queue.error));  // it names a REQUIRES word
    return 1;
  }
  packages::Plan plan = deps_plan(queue, packages::PackageDatabase(PACKAGE_DB), NAME);
  packages::print_plan(plan);
  if (!INSTALL)
    return 0;
  // FORCE is true here, so the builds do not ask again for each package.
  packages::PackageRun build_run = package_run(run, true);
  return packages::install_plan(build_run, plan) ? 0 : 1;
}

}  // namespace cli
