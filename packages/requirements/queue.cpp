/*
 * Orders packages so that each comes after what it requires, and turns .info text into the recipes
 * this needs. build_queue walks REQUIRES depth first on its own stack of frames: a package is
 * marked on_path when its frame is pushed, and placed when its last word is done, which is also
 * when its entry is added. A placed word is skipped; one still on the path is a loop. The first
 * fault drops all entries and leaves only the error.
 */
#include "packages/requirements/queue.hpp"

#include <map>
#include <set>

#include "packages/branch/branch.hpp"
#include "packages/branch/info.hpp"

namespace packages {

namespace {

enum class Mark { on_path, placed };

// One package whose requirements are being followed.
struct Frame {
  std::string name;
  Recipe recipe;
  std::size_t next = 0;  // the next word of its REQUIRES to follow
  bool readme_requirements = false;
};

// "A -> B -> A": the packages of the path from the one named NAME on.
std::string loop_from(const std::vector<Frame> &path, const std::string &NAME) {
  std::size_t first = 0;
  // Ends only because NAME is on the path, as every word marked on_path is. For the path R, A, B
  // and NAME A, the result is "A -> B -> A", without R.
  while (path[first].name != NAME)
    ++first;
  std::string loop;
  for (std::size_t i = first; i < path.size(); ++i)
    loop += path[i].name + " -> ";
  return loop + NAME;
}

// What the queue of the package recipe holds before it, from the entries
// placed so far (each requirement is placed before the package).
std::vector<std::string> needs_of(const Recipe &recipe, const std::vector<QueueEntry> &entries,
                                  const std::map<std::string, std::size_t> &placed_at) {
  std::set<std::string> needs;
  for (const std::string &word : recipe.requirements) {
    auto placed = placed_at.find(word);
    if (placed == placed_at.end())
      continue;  // "%README%"
    needs.insert(word);
    // The requirement was placed earlier, so its own needs are complete and one merge is enough:
    // if A requires B, whose needs are C, A gets B and C.
    const std::vector<std::string> &further = entries[placed->second].needs;
    needs.insert(further.begin(), further.end());
  }
  return std::vector<std::string>(needs.begin(), needs.end());
}

}  // namespace

Queue build_queue(const std::vector<std::string> &roots, const RecipeLookup &lookup,
                  const std::string &V) {
  Queue queue;
  std::map<std::string, Mark> marks;
  std::map<std::string, std::size_t> placed_at;  // the index of each placed package
  std::vector<Frame> path;
  auto fail = [&queue](std::string error) {
    queue.entries.clear();
    queue.error = std::move(error);
    return queue;
  };
  for (const std::string &root : roots) {
    // The path is empty between roots, so a mark here means placed: the root was given twice or an
    // earlier one brought it in.
    if (marks.contains(root))
      continue;
    std::optional<Recipe> recipe = lookup(root);
    if (!recipe)
      return fail(no_such_package(root, V));
    marks[root] = Mark::on_path;
    path.push_back(Frame{root, std::move(*recipe)});
    while (!path.empty()) {
      Frame &top = path.back();
      if (top.next == top.recipe.requirements.size()) {
        marks[top.name] = Mark::placed;
        // Taken before the push_back, so it is the index the new entry will have.
        placed_at[top.name] = queue.entries.size();
        queue.entries.push_back(QueueEntry{top.name, top.recipe.category, top.readme_requirements,
                                           top.recipe.version,
                                           needs_of(top.recipe, queue.entries, placed_at)});
        path.pop_back();
        continue;
      }
      // Copied, with next moved on first, so that the walk resumes at the following word once the
      // frames above this one are gone.
      std::string word = top.recipe.requirements[top.next++];
      if (word == readme_word) {
        top.readme_requirements = true;
        continue;
      }
      auto mark = marks.find(word);
      if (mark != marks.end() && mark->second == Mark::placed)
        continue;
      if (mark != marks.end())
        return fail("Requirement loop: " + loop_from(path, word) + ".");
      std::optional<Recipe> needed = lookup(word);
      if (!needed)
        return fail(top.name + " requires " + word + ", which the " + V +
                    " branch does not have.");
      marks[word] = Mark::on_path;
      path.push_back(Frame{word, std::move(*needed)});  // top is no longer valid
    }
  }
  return queue;
}

RecipeLookup table_lookup(const RequirementTable &table) {
  return [&table](const std::string &NAME) -> std::optional<Recipe> {
    auto found = table.find(NAME);
    if (found == table.end())
      return std::nullopt;
    return found->second;
  };
}

std::vector<std::string> requirements_of(std::string_view info) {
  return recipe_of({}, info).requirements;
}

Recipe recipe_of(const std::string &category, std::string_view info) {
  // A .info without REQUIRES or VERSION leaves that part of the recipe empty and is no fault here.
  std::map<std::string, std::string> assignments = read_assignments(info);
  Recipe recipe{category, {}};
  if (auto found = assignments.find("REQUIRES"); found != assignments.end())
    recipe.requirements = split_blanks(found->second);
  if (auto found = assignments.find("VERSION"); found != assignments.end())
    recipe.version = found->second;
  return recipe;
}

}  // namespace packages
