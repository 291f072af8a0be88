/*
 * Answers questions about the branch by reading its local copy and printing lines; info and
 * required-by also read the package database. Each command opens the branch and ends with status 1
 * when has_copy finds no local copy, before it looks anything up. info and required-by build a
 * requirement table from the branch and bring it together with the installed packages by package
 * name.
 */
#include "cli/discovery.hpp"

#include "packages/branch/branch.hpp"
#include "packages/branch/readme.hpp"
#include "packages/build/options.hpp"
#include "packages/discovery/descriptions.hpp"
#include "packages/discovery/infopage.hpp"
#include "packages/discovery/search.hpp"
#include "packages/installed/installed.hpp"
#include "packages/requirements/branchqueue.hpp"
#include "packages/requirements/dependents.hpp"
#include "runtime/console.hpp"
#include "runtime/text.hpp"

namespace cli {

namespace {

// Whether the branch has a local copy; says so when it has none, where
// every package would otherwise be taken for gone.
bool has_copy(const packages::Branch &branch) {
  if (branch.has_copy())
    return true;
  runtime::console_line(packages::no_local_copy(branch.V()));
  return false;
}

}  // namespace

int search_command(const RunValues &run, const std::vector<std::string> &words) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  if (!has_copy(branch))
    return 1;
  packages::Descriptions descriptions(branch, run.ROOTDIR);
  std::size_t N = 0;
  for (const packages::SearchMatch &match : packages::search_branch(descriptions, words)) {
    std::string line = std::to_string(++N) + ": " + match.name + " (" + match.category + ")";
    if (match.description)
      line += ": " + *match.description;
    runtime::console_line(runtime::text_shown(line));
  }
  // N is raised as each line is made, so after the loop it is the number of matches: three matches
  // print 1, 2 and 3, then "Found 3 matches." No match prints "Found 0 matches." and is still
  // status 0.
  runtime::console_line("Found " + std::to_string(N) + " matches.");
  return 0;
}

int info_command(const RunValues &run, const std::string &PACKAGE_DB, const std::string &NAME) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  if (!has_copy(branch))
    return 1;
  // Looked up first because the category is needed for the page and for the README's directory; an
  // unknown name ends here, before the requirement table is built.
  std::optional<std::string> CATEGORY = branch.category_of(NAME);
  if (!CATEGORY) {
    runtime::console_line(packages::no_such_package(NAME, run.V));
    return 1;
  }
  packages::RequirementTable table = packages::branch_requirement_table(branch);
  packages::PackageDatabase database(PACKAGE_DB);
  packages::Descriptions descriptions(branch, run.ROOTDIR);
  packages::InfoSources from{branch, table, database, descriptions};
  for (const std::string &line : packages::info_page(from, *CATEGORY, NAME))
    runtime::console_line(runtime::text_shown(line));
  // A refusal takes the place of the options line but does not fail the command: the Held line and
  // the README still follow, and the status stays 0.
  packages::SavedOptions options = packages::saved_options(run.settings.OPTIONS_DIR, NAME);
  if (!options.refusal.empty())
    runtime::console_line(options.refusal);  // what every build of NAME would say
  else if (!options.assignments.empty())
    runtime::console_line("Options: " + packages::options_text(options.assignments));
  if (run.settings.is_held(NAME))
    runtime::console_line("Held: yes");
  runtime::console_line();
  packages::show_readme(branch.directory(*CATEGORY, NAME));
  return 0;
}

int required_by_command(const RunValues &run, const std::string &PACKAGE_DB,
                        const std::string &NAME) {
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  if (!has_copy(branch))
    return 1;
  // The table and the database are made before the name is checked, because the check needs both:
  // a name without a category passes when required_by_installed accepts it, and only a name that
  // fails both tests ends with status 1.
  packages::RequirementTable table = packages::branch_requirement_table(branch);
  packages::PackageDatabase database(PACKAGE_DB);
  // A package gone from the branch that installed packages still need can
  // be asked about.
  if (!branch.category_of(NAME) && !packages::required_by_installed(table, database, NAME)) {
    runtime::console_line(packages::no_such_package(NAME, run.V));
    return 1;
  }
  packages::Dependents dependents = packages::dependents_of(table, NAME, run.V);
  // Tested before the first line is printed, so an error never follows a partial list.
  if (!dependents.error.empty()) {
    runtime::console_line(dependents.error);
    return 1;
  }
  // N numbers the dependents and M counts those the database holds. With three dependents, one of
  // them installed, the last line reads "3 packages require NAME, 1 of them installed."
  std::size_t N = 0;
  std::size_t M = 0;
  for (const packages::Dependent &dependent : dependents.packages) {
    std::string line =
        std::to_string(++N) + ": " + dependent.name + " (" + dependent.category + ")";
    if (const packages::PackageName *installed = database.find(dependent.name)) {
      line += " installed " + packages::installed_as(*installed);
      ++M;
    }
    if (dependent.directly)
      line += " directly";
    runtime::console_line(line);
  }
  runtime::console_line(std::to_string(N) + " packages require " + NAME + ", " + std::to_string(M) +
                        " of them installed.");
  return 0;
}

}  // namespace cli
