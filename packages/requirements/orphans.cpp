/*
 * Works out which packages lose their last user when one is removed. removal_queue builds the
 * queue of that package from the table; orphans_of takes the queue's installed repository builds
 * as candidates, follows REQUIRES from the other installed packages, and drops the candidates
 * reached. A queue with a fault has no entries and so gives no orphans.
 */
#include "packages/requirements/orphans.hpp"

#include <set>

#include "packages/installed/installed.hpp"

namespace packages {

namespace {

// Every package the queues of the packages of roots hold, by the table.
std::set<std::string> needed_by(const std::vector<std::string> &roots,
                                const RequirementTable &table) {
  std::set<std::string> needed;
  std::vector<std::string> todo = roots;
  while (!todo.empty()) {
    auto recipe = table.find(todo.back());
    todo.pop_back();
    if (recipe == table.end())
      continue;
    for (const std::string &word : recipe->second.requirements) {
      // A word seen before is not followed again, so a loop in the table still ends.
      if (needed.insert(word).second)
        todo.push_back(word);
    }
  }
  return needed;
}

}  // namespace

Queue removal_queue(const RequirementTable &table, const std::string &NAME, const std::string &V) {
  RecipeLookup lookup = [&table](const std::string &name) -> std::optional<Recipe> {
    auto found = table.find(name);
    // An empty Recipe, since build_queue turns nullopt into a fault.
    return found == table.end() ? Recipe{} : found->second;
  };
  return build_queue({NAME}, lookup, V);
}

std::vector<std::string> orphans_of(const std::string &NAME, const Queue &queue,
                                    const RequirementTable &table,
                                    const std::map<std::string, PackageName> &installed) {
  std::set<std::string> candidates;
  for (const QueueEntry &entry : queue.entries) {
    auto package = installed.find(entry.name);
    if (entry.name != NAME && package != installed.end() && is_repository_build(package->second))
      candidates.insert(entry.name);
  }
  std::vector<std::string> keepers;
  for (const auto &[name, package] : installed) {
    // Candidates do not keep each other: with NAME requiring A, A requiring B and nothing else
    // installed, the result is A, B.
    if (name != NAME && !candidates.contains(name))
      keepers.push_back(name);
  }
  std::set<std::string> needed = needed_by(keepers, table);
  std::vector<std::string> orphans;
  for (auto entry = queue.entries.rbegin(); entry != queue.entries.rend(); ++entry) {
    if (candidates.contains(entry->name) && !needed.contains(entry->name))
      orphans.push_back(entry->name);
  }
  return orphans;
}

}  // namespace packages
