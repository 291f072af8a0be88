/*
 * Builds the quoted README text once, for the build log as it is and for the terminal with each
 * line made printable.
 */
#include "packages/branch/readme.hpp"

#include "runtime/console.hpp"
#include "runtime/linereader.hpp"
#include "runtime/text.hpp"

namespace packages {

std::string readme_text(const std::string &PATH) {
  std::string text;
  runtime::LineReader readme(PATH + "README");
  do
    text += runtime::display_cut("# " + readme.read_line()) + "\n";
  while (!readme.at_end());
  readme.close();
  return text;
}

void show_readme(const std::string &PATH) {
  std::string text = readme_text(PATH);
  std::string shown;
  // Converted line by line, so the line ends stay out of text_shown.
  for (std::string_view line : runtime::text_lines(text))
    shown += runtime::text_shown(line) + "\n";
  runtime::console_write(shown);
}

}  // namespace packages
