#include "packages/requirements/branchqueue.hpp"

#include "runtime/linereader.hpp"

namespace packages {

std::optional<Recipe> branch_recipe(const Branch &branch, const std::string &NAME) {
  std::optional<std::string> CATEGORY = branch.category_of(NAME);
  if (!CATEGORY)
    return std::nullopt;
  std::string info = runtime::read_whole_file(branch.directory(*CATEGORY, NAME) + NAME + ".info");
  return recipe_of(*CATEGORY, info);
}

Queue branch_queue(const Branch &branch, const std::vector<std::string> &roots) {
  return build_queue(
      roots, [&branch](const std::string &NAME) { return branch_recipe(branch, NAME); },
      branch.V());
}

}  // namespace packages
