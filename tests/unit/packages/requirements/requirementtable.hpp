// Small requirement tables for the tests of what reads them, and the names
// of a queue in its order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "packages/requirements/queue.hpp"

// A table of name -> REQUIRES, every package in "cat".
inline packages::RequirementTable table_of(
    const std::map<std::string, std::vector<std::string>> &requires_of) {
  packages::RequirementTable table;
  for (const auto &[name, words] : requires_of)
    table[name] = packages::Recipe{"cat", words};
  return table;
}

inline std::vector<std::string> names_of(const packages::Queue &queue) {
  std::vector<std::string> names;
  for (const packages::QueueEntry &entry : queue.entries)
    names.push_back(entry.name);
  return names;
}
