// The short description of a package, from its slack-desc.
//
// The first line of a slack-desc that begins with "NAME:" reads
// "NAME: NAME (SHORT DESCRIPTION)"; the short description is the text
// between the first "(" after the second NAME and the ")" that ends the
// line (blanks and a carriage return after it aside).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace packages {

// The short description in content, the slack-desc of package NAME;
// nothing when no line begins with "NAME:", when the first one that does
// has another shape, or when the description is empty.
std::optional<std::string> short_description(std::string_view content, std::string_view NAME);

}  // namespace packages
