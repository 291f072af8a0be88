// A recipe's README as pkgkiln shows it before a build: every line behind
// "# ", each cut to 255 bytes as display lines are (never in the middle of
// a UTF-8 character: runtime/text.hpp) and with its control characters
// shown as "?", so that nothing in it can work on the terminal.
#pragma once

#include <string>

namespace packages {

// Prints the README of the package directory PATH (ending with "/"). A
// missing or unreadable README ends the program through the I/O failure
// report.
void show_readme(const std::string &PATH);

// The same lines as one text, each with its line end, for a build log:
// cut as shown, but with the bytes of the README.
std::string readme_text(const std::string &PATH);

}  // namespace packages
