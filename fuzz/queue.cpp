// The build queue: a branch given as lines "NAME REQUIRES..." (words split
// at spaces; the first name is the root), checked against what a queue
// promises: each package after all it requires, once, only what the root
// needs; or one fault line that the table really shows.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.hpp"
#include "packages/requirements/queue.hpp"

namespace {

using Words = std::vector<std::string>;
using Table = std::map<std::string, Words>;

Words split(std::string_view line) {
  Words words;
  std::string word;
  // The added space ends the last word, so "a b" gives both words without a step after the loop.
  // Only spaces split: a tab or carriage return stays in its word.
  for (char c : std::string(line) + ' ') {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Every name reachable from root, %README% aside, whether in the table or not.
std::set<std::string> reachable(const Table &table, const std::string &root) {
  std::set<std::string> seen{root};
  std::vector<std::string> todo{root};
  while (!todo.empty()) {
    std::string name = todo.back();
    todo.pop_back();
    auto found = table.find(name);
    if (found == table.end())
      continue;
    for (const std::string &word : found->second) {
      // A name is queued only when first seen, so the walk ends even where packages require each
      // other.
      if (word != "%README%" && seen.insert(word).second)
        todo.push_back(word);
    }
  }
  return seen;
}

bool requires_word(const Table &table, const std::string &name, const std::string &word) {
  auto found = table.find(name);
  if (found == table.end())
    return false;
  for (const std::string &w : found->second) {
    if (w == word)
      return true;
  }
  return false;
}

// Whether the loop text "A -> B -> ... -> A" is a cycle of the table.
bool is_cycle(const Table &table, std::string_view loop) {
  Words names;
  std::size_t at = 0;
  for (;;) {
    std::size_t arrow = loop.find(" -> ", at);
    names.emplace_back(loop.substr(at, arrow == loop.npos ? loop.npos : arrow - at));
    if (arrow == loop.npos)
      break;
    at = arrow + 4;
  }
  // A package that requires itself gives "A -> A", two names, and passes here; a text without an
  // arrow gives one name and fails.
  if (names.size() < 2 || names.front() != names.back())
    return false;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (!requires_word(table, names[i], names[i + 1]))
      return false;
  }
  return true;
}

}  // namespace

// Builds the table from the input, has build_queue work on it through a lookup function, then
// checks either the fault line or the queue against that same table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view content(reinterpret_cast<const char *>(data), size);
  Table table;
  std::string root;
  std::size_t at = 0;
  // The last line sets at to one past the size, which ends the loop; the limit of 64 packages
  // keeps the table small.
  while (at <= content.size() && table.size() < 64) {
    std::size_t end = content.find('\n', at);
    if (end == content.npos)
      end = content.size();
    Words words = split(content.substr(at, end - at));
    at = end + 1;
    if (words.empty())
      continue;
    if (root.empty())
      root = words[0];
    // The first line for a name wins: after "a b", a line "a c" changes nothing.
    table.emplace(words[0], Words(words.begin() + 1, words.end()));
  }
  if (root.empty())
    return 0;

  packages::Queue queue = packages::build_queue(
      {root},
      [&table](const std::string &NAME) -> std::optional<packages::Recipe> {
        auto found = table.find(NAME);
        if (found == table.end())
          return std::nullopt;
        return packages::Recipe{"cat", found->second};
      },
      "15.0");

  if (!queue.error.empty()) {
    PROPERTY(queue.entries.empty());
    std::string_view error = queue.error;
    constexpr std::string_view loop = "Requirement loop: ";
    constexpr std::string_view missing = ", which the 15.0 branch does not have.";
    if (error.starts_with(loop)) {
      PROPERTY(error.ends_with("."));
      PROPERTY(is_cycle(table, error.substr(loop.size(), error.size() - loop.size() - 1)));
    } else if (error.ends_with(missing)) {
      std::size_t requires_at = error.find(" requires ");
      PROPERTY(requires_at != error.npos);
      std::string requirer(error.substr(0, requires_at));
      // In "a requires b, which..." requires_at is 1, so the name starts at 11, past the ten bytes
      // of " requires ", and is 12 - 1 - 10 = 1 byte long.
      std::string name(error.substr(requires_at + 10, error.size() - missing.size() - requires_at - 10));
      PROPERTY(!table.contains(name));
      PROPERTY(requires_word(table, requirer, name));
      PROPERTY(reachable(table, root).contains(requirer));
    } else {
      PROPERTY(error == "No package " + root + " in the 15.0 branch.");
    }
    return 0;
  }

  // A queue: each reachable package once, and after all it requires.
  std::map<std::string, std::size_t> place;
  for (std::size_t i = 0; i < queue.entries.size(); ++i) {
    const packages::QueueEntry &entry = queue.entries[i];
    PROPERTY(table.contains(entry.name));
    // emplace inserts nothing for a name already placed, so a package queued twice fails here.
    PROPERTY(place.emplace(entry.name, i).second);
    bool readme = false;
    for (const std::string &word : table.at(entry.name)) {
      if (word == "%README%") {
        readme = true;
        continue;
      }
      // Places are filled in queue order, so a requirement queued later is still absent. The
      // package itself is already in, and "< i" rules it out as its own requirement.
      PROPERTY(place.contains(word) && place.at(word) < i);
    }
    PROPERTY(entry.readme_requirements == readme);
  }
  PROPERTY(!queue.entries.empty() && queue.entries.back().name == root);
  // The checks above leave the root and all it needs in place, so an equal count means that
  // nothing else was queued.
  PROPERTY(place.size() == reachable(table, root).size());
  return 0;
}
