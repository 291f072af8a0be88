// The name pattern of the directory search.
//
// Byte by byte: "*" matches any run of bytes, including none; "?" matches
// exactly one byte; every other byte ("[" and "\" included) matches only
// itself, upper and lower case distinct. The pattern must match the whole
// name. The work is bounded by the name's length times the pattern's.
#pragma once

#include <string_view>

namespace runtime {

bool name_matches(std::string_view pattern, std::string_view name);

}  // namespace runtime
