// A build option VAR=VALUE as the options command and the options file give
// it (packages/build/options.hpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/property.hpp"
#include "packages/build/options.hpp"

namespace {

bool is_name(std::string_view VAR) {
  if (VAR.empty() || (VAR[0] >= '0' && VAR[0] <= '9'))
    return false;
  for (char c : VAR) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

bool is_reserved(std::string_view VAR) {
  for (std::string_view reserved : packages::reserved_variables) {
    if (VAR == reserved)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view assignment(reinterpret_cast<const char *>(data), size);
  std::size_t equals = assignment.find('=');
  std::string VAR(assignment.substr(0, equals));
  std::string fault = packages::option_fault(assignment);
  bool may = equals != std::string_view::npos && is_name(VAR) && !is_reserved(VAR) &&
             assignment.find_first_of("\r\n") == std::string_view::npos;
  PROPERTY(fault.empty() == may);
  if (!is_name(VAR))
    PROPERTY(fault == VAR + " is not a variable name.");
  else if (is_reserved(VAR))
    PROPERTY(fault == VAR + " is set by pkgkiln for every build.");
  // Saved and shown, an option is one line of the file and one word pair of
  // the line shown: VAR, "=", VALUE, with nothing added.
  if (may)
    PROPERTY(packages::options_text({std::string(assignment)}) == assignment);
  return 0;
}
