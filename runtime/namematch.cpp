#include "runtime/namematch.hpp"

#include <cstddef>

namespace runtime {

// Greedy matching with one point of return: the most recent "*". A later
// "*" makes every earlier one irrelevant, so returning only to the last one
// is enough, and each return advances the name by one byte.
bool name_matches(std::string_view pattern, std::string_view name) {
  constexpr std::size_t none = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = none;  // position in pattern just after the last "*"
  std::size_t resume = 0;   // where in name that "*" stopped matching
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != none) {
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace runtime
