// The name pattern of the search against a plain matcher.
// Input: the pattern, a NUL, the name.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/property.hpp"
#include "runtime/namematch.hpp"

namespace {

// matches[p][n]: whether pattern from p on matches name from n on.
bool reference_matches(std::string_view pattern, std::string_view name) {
  std::vector<std::vector<bool>> matches(pattern.size() + 1,
                                         std::vector<bool>(name.size() + 1, false));
  matches[pattern.size()][name.size()] = true;
  for (std::size_t p = pattern.size(); p-- > 0;) {
    for (std::size_t n = name.size() + 1; n-- > 0;) {
      bool more = n < name.size();
      if (pattern[p] == '*')
        matches[p][n] = matches[p + 1][n] || (more && matches[p][n + 1]);
      else if (more && (pattern[p] == '?' || pattern[p] == name[n]))
        matches[p][n] = matches[p + 1][n + 1];
    }
  }
  return matches[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos)
    return -1;
  std::string_view pattern = input.substr(0, nul);
  std::string_view name = input.substr(nul + 1);
  if (pattern.size() > 300 || name.size() > 300)
    return -1;
  PROPERTY(runtime::name_matches(pattern, name) == reference_matches(pattern, name));
  return 0;
}
