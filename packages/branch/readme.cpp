#include "packages/branch/readme.hpp"

#include "runtime/console.hpp"
#include "runtime/linereader.hpp"
#include "runtime/text.hpp"

namespace packages {

std::string readme_text(const std::string &PATH) {
  std::string text;
  runtime::LineReader readme(PATH + "README");
  do
    text += runtime::text_cut("# " + readme.read_line()) + "\n";
  while (!readme.at_end());
  readme.close();
  return text;
}

void show_readme(const std::string &PATH) { runtime::console_write(readme_text(PATH)); }

}  // namespace packages
