#include "packages/branch/readme.hpp"

#include "runtime/console.hpp"
#include "runtime/linereader.hpp"
#include "runtime/text.hpp"

namespace packages {

void show_readme(const std::string &PATH) {
  runtime::LineReader readme(PATH + "README");
  do
    runtime::console_line(runtime::text_shown(runtime::display_cut("# " + readme.read_line())));
  while (!readme.at_end());
  readme.close();
}

}  // namespace packages
