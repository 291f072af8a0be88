/*
 * Sets installed packages against the recipes of the branch and words the difference.
 * compare_with_branch picks the packages by their tag and has compare_with_recipe read the recipe
 * of each; comparison_line turns one result into text.
 */
#include "packages/installed/outdated.hpp"

#include "packages/branch/info.hpp"
#include "runtime/linereader.hpp"

namespace packages {

Comparison compare_with_recipe(const PackageName &installed, const Branch &branch) {
  Comparison comparison;
  comparison.installed = installed;
  comparison.category = branch.category_of(installed.name);
  // The result leaves here with outdated still false, so a caller has to look at category before
  // it takes false for up to date, as comparison_line does.
  if (!comparison.category)
    return comparison;
  std::string PATH = branch.directory(*comparison.category, installed.name);
  std::string info = runtime::read_whole_file(PATH + installed.name + ".info");
  comparison.version = read_assignments(info)["VERSION"];
  comparison.build =
      slackbuild_build_number(runtime::read_whole_file(PATH + installed.name + ".SlackBuild"));
  // Versions are compared as text and builds as numbers. With equal versions, an installed build
  // "1_SBo" against the branch's "2" is outdated, against "01" it is not.
  comparison.outdated =
      comparison.version != installed.version ||
      (comparison.build && !same_build_number(*comparison.build, build_number(installed.build)));
  return comparison;
}

std::vector<Comparison> compare_with_branch(const PackageDatabase &database, const Branch &branch) {
  std::vector<Comparison> comparisons;
  for (const auto &[name, installed] : database.packages()) {
    if (is_repository_build(installed))
      comparisons.push_back(compare_with_recipe(installed, branch));
  }
  return comparisons;
}

std::string comparison_line(const Comparison &comparison, const std::string &V) {
  std::string line = comparison.installed.name + ": installed " + installed_as(comparison.installed);
  if (!comparison.category)
    return line + ", not in the " + V + " branch";
  // The empty string stands for nothing to show, so callers should test for it before printing.
  if (!comparison.outdated)
    return {};
  line += ", branch " + comparison.version;
  if (comparison.build)
    line += "-" + *comparison.build;
  return line;
}

}  // namespace packages
