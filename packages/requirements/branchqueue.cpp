/*
 * Turns the .info files of a branch into recipes, either one by name for a queue or all of them
 * for a table. The single path asks the branch for the category, reads the file and hands its text
 * to recipe_of. The table path reads in jobs first, then builds the map in a plain loop
 * afterwards.
 */
#include "packages/requirements/branchqueue.hpp"

#include "runtime/jobs.hpp"
#include "runtime/linereader.hpp"

namespace packages {

namespace {

Recipe read_recipe(const Branch &branch, const std::string &CATEGORY, const std::string &NAME) {
  std::string info = runtime::read_whole_file(branch.directory(CATEGORY, NAME) + NAME + ".info");
  return recipe_of(CATEGORY, info);
}

}  // namespace

std::optional<Recipe> branch_recipe(const Branch &branch, const std::string &NAME) {
  std::optional<std::string> CATEGORY = branch.category_of(NAME);
  if (!CATEGORY)
    return std::nullopt;
  return read_recipe(branch, *CATEGORY, NAME);
}

Queue branch_queue(const Branch &branch, const std::vector<std::string> &roots) {
  return build_queue(
      roots, [&branch](const std::string &NAME) { return branch_recipe(branch, NAME); },
      branch.V());
}

RequirementTable branch_requirement_table(const Branch &branch) {
  std::vector<BranchPackage> packages = branch.every_package();
  std::vector<std::optional<Recipe>> recipes(packages.size());
  // Each job writes only the slot of its own index, so the jobs share no element and need no lock.
  runtime::run_jobs(packages.size(), [&](std::size_t i) {
    const BranchPackage &package = packages[i];
    // A .info the job cannot read as a plain file is read again below,
    // where a failure is reported.
    std::optional<std::string> info = runtime::read_plain_file(
        branch.directory(package.category, package.name) + package.name + ".info");
    if (info)
      recipes[i] = recipe_of(package.category, *info);
  });
  RequirementTable table;
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const BranchPackage &package = packages[i];
    // A name already in the table keeps its first recipe.
    table.emplace_hint(table.end(), package.name,
                       recipes[i] ? std::move(*recipes[i])
                                  : read_recipe(branch, package.category, package.name));
  }
  return table;
}

}  // namespace packages
