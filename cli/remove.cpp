/*
 * Removes one installed package after a chain of checks, then offers the packages nothing needs
 * any more. remove_command settles everything first: the database entry, that it is the only one,
 * the verified copy, the dependents and the removal queue; nothing is removed unless all of them
 * pass. remove_asked then puts the question and calls removed, and remove_orphans does the same
 * for the orphans with one question of its own. One PackageDatabase, made before any removal,
 * serves the whole run, so the packages looked up in it must not be taken as proof of what is
 * still installed.
 */
#include "cli/remove.hpp"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "packages/branch/branch.hpp"
#include "packages/installed/installed.hpp"
#include "packages/requirements/branchqueue.hpp"
#include "packages/requirements/dependents.hpp"
#include "packages/requirements/orphans.hpp"
#include "packages/trust/branchlist.hpp"
#include "runtime/console.hpp"
#include "runtime/shell.hpp"

namespace cli {

namespace {

constexpr std::string_view REMOVEBIN = PKGKILN_REMOVEPKG;

using runtime::console_line;

// Runs removepkg on the database entry of package, which must be gone
// from PACKAGE_DB afterwards; says so when it fails or is not.
bool removed(const std::string &PACKAGE_DB, const packages::PackageName &package) {
  // The full entry name is used both for the command and for the check below, so the entry looked
  // for is the one removepkg was told to remove.
  std::string entry = packages::full_name(package);
  std::string command = std::string(REMOVEBIN) + " " + runtime::shell_word(entry);
  if (!runtime::command_succeeded(runtime::run_command(command))) {
    console_line("Removal of " + package.name + " failed.");
    return false;
  }
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as an entry. Only ENOENT
  // shows that the entry is gone; success, or another error such as EACCES, is taken as still
  // installed.
  if (::lstat((PACKAGE_DB + "/" + entry).c_str(), &st) == 0 || errno != ENOENT) {
    console_line("removepkg left " + package.name + " installed.");
    return false;
  }
  return true;
}

// The installed packages (of any tag) that need NAME, in byte order.
std::vector<std::string> installed_needing(const packages::Dependents &dependents,
                                           const packages::PackageDatabase &database) {
  std::vector<std::string> names;
  for (const packages::Dependent &dependent : dependents.packages) {
    if (database.find(dependent.name))
      names.push_back(dependent.name);
  }
  return names;
}

// Offers the orphans, then removes them in order until one fails.
bool remove_orphans(const std::string &PACKAGE_DB, const std::vector<std::string> &orphans,
                    const packages::PackageDatabase &database) {
  std::size_t N = 0;
  // The result of find is dereferenced untested, here and in the removal loop, so every orphan
  // must be a name this database holds; remove_command works the list out from
  // database.packages().
  for (const std::string &orphan : orphans)
    console_line(std::to_string(++N) + ": " + orphan + " " +
                 packages::installed_as(*database.find(orphan)));
  // Declining is no failure: NAME is already removed by now, so true lets the run end with status
  // 0.
  if (!runtime::console_yes("Also remove these " + std::to_string(N) +
                            " packages, which nothing installed needs now? (y|n)"))
    return true;
  // Orphans removed before a failure stay removed; the rest are not tried.
  for (const std::string &orphan : orphans) {
    if (!removed(PACKAGE_DB, *database.find(orphan)))
      return false;
  }
  return true;
}

// Removes NAME, then offers its orphans; an empty line ends a run that went
// well, as it ends the install walk.
int remove_asked(const std::string &PACKAGE_DB, const packages::PackageName &installed,
                 const std::vector<std::string> &orphans,
                 const packages::PackageDatabase &database) {
  std::string question =
      "Remove " + installed.name + " " + packages::installed_as(installed) + "? (y|n)";
  // A no to this question skips the orphans too, since they are unneeded only once NAME is gone,
  // and the run still ends with status 0.
  if (runtime::console_yes(question)) {
    if (!removed(PACKAGE_DB, installed))
      return 1;
    if (!orphans.empty() && !remove_orphans(PACKAGE_DB, orphans, database))
      return 1;
  }
  console_line();
  return 0;
}

}  // namespace

int remove_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME) {
  packages::PackageDatabase database(PACKAGE_DB);
  const packages::PackageName *installed = database.find(NAME);
  // The null test has to come first, as the second test dereferences the pointer.
  if (installed == nullptr || !packages::is_repository_build(*installed)) {
    console_line(NAME + " is not an installed package built from this repository.");
    return 1;
  }
  if (std::vector<std::string> entries = database.entries_of(NAME); entries.size() > 1) {
    // Whichever removepkg took, the other would still need what it needs.
    std::string count = entries.size() == 2 ? "twice" : std::to_string(entries.size()) + " times";
    std::string listed;
    for (const std::string &entry : entries)
      listed += (listed.empty() ? "" : ", ") + entry;
    console_line(NAME + " is installed " + count + " (" + listed +
                 "); remove one with removepkg first.");
    return 1;
  }
  if (!packages::has_verified_copy(run.ROOTDIR, run.V)) {
    // Without the branch's recipes nothing would be found to need NAME.
    console_line("Cannot check what needs " + NAME + ": the " + run.V +
                 " branch has no verified local copy; run pkgkiln sync first.");
    return 1;
  }
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  packages::RequirementTable table = packages::branch_requirement_table(branch);
  packages::Dependents dependents = packages::dependents_of(table, NAME, run.V);
  packages::Queue queue = packages::removal_queue(table, NAME, run.V);
  // Only one error is told, that of the dependents before that of the queue. Either one ends the
  // command here, so neither result is used for a decision unless both came without an error.
  std::string fault = !dependents.error.empty() ? dependents.error : queue.error;
  if (!fault.empty()) {
    console_line(fault);
    return 1;
  }
  // Dependents that are not installed do not stand in the way. If a, b and c need NAME and only b
  // is installed, the line reads "NAME is required by installed b."
  std::vector<std::string> needing = installed_needing(dependents, database);
  if (!needing.empty()) {
    std::string line = NAME + " is required by installed";
    for (const std::string &name : needing)
      line += " " + name;
    console_line(line + ".");
    return 1;
  }
  // The orphans are worked out before remove_asked puts its question, from the packages as they
  // were with NAME still among them.
  return remove_asked(PACKAGE_DB, *installed,
                      packages::orphans_of(NAME, queue, table, database.packages()), database);
}

}  // namespace cli
