#include "packages/requirements/dependents.hpp"

#include <algorithm>
#include <set>

namespace packages {

namespace {

// Each word of a REQUIRES, to the packages whose REQUIRES hold it.
using NeededBy = std::map<std::string, std::vector<const std::string *>>;

NeededBy needed_by(const RequirementTable &table) {
  NeededBy reverse;
  for (const auto &[name, recipe] : table) {
    for (const std::string &word : recipe.requirements) {
      if (word != readme_word)
        reverse[word].push_back(&name);
    }
  }
  return reverse;
}

// Every package from which NAME is reached along REQUIRES; NAME itself
// only when it is on a loop.
std::set<std::string> reaching(const RequirementTable &table, const std::string &NAME) {
  NeededBy reverse = needed_by(table);
  std::set<std::string> found;
  std::vector<std::string> todo{NAME};
  while (!todo.empty()) {
    std::string word = std::move(todo.back());
    todo.pop_back();
    auto needing = reverse.find(word);
    if (needing == reverse.end())
      continue;
    for (const std::string *name : needing->second) {
      if (found.insert(*name).second)
        todo.push_back(*name);
    }
  }
  return found;
}

// The fault of the queues of the packages on the way to NAME, each
// recipe's REQUIRES cut to the packages on the way; empty when none.
std::string loop_on_the_way(const RequirementTable &table, const std::set<std::string> &found,
                            const std::string &NAME, const std::string &V) {
  std::set<std::string> way = found;
  way.insert(NAME);
  RecipeLookup on_the_way = [&](const std::string &name) -> std::optional<Recipe> {
    Recipe cut;
    auto recipe = table.find(name);
    if (recipe == table.end())
      return cut;
    cut.category = recipe->second.category;
    for (const std::string &word : recipe->second.requirements) {
      if (way.contains(word))
        cut.requirements.push_back(word);
    }
    return cut;
  };
  return build_queue(std::vector<std::string>(found.begin(), found.end()), on_the_way, V).error;
}

}  // namespace

Dependents dependents_of(const RequirementTable &table, const std::string &NAME,
                         const std::string &V) {
  Dependents dependents;
  std::set<std::string> found = reaching(table, NAME);
  dependents.error = loop_on_the_way(table, found, NAME, V);
  if (!dependents.error.empty())
    return dependents;
  for (const std::string &name : found) {
    const Recipe &recipe = table.at(name);
    bool directly = std::find(recipe.requirements.begin(), recipe.requirements.end(), NAME) !=
                    recipe.requirements.end();
    dependents.packages.push_back(Dependent{name, recipe.category, directly});
  }
  return dependents;
}

bool required_by_installed(const RequirementTable &table, const PackageDatabase &database,
                           const std::string &NAME) {
  for (const auto &[name, recipe] : table) {
    const std::vector<std::string> &words = recipe.requirements;
    if (database.find(name) && std::find(words.begin(), words.end(), NAME) != words.end())
      return true;
  }
  return false;
}

}  // namespace packages
