#include "packages/trust/localrecipe.hpp"

#include <sys/stat.h>

#include "packages/branch/recipefiles.hpp"
#include "runtime/console.hpp"
#include "runtime/rootonly.hpp"

namespace packages {

bool only_root_may_change_recipe(const std::string &LOCAL_DIR, const std::string &NAME) {
  std::string recipe = LOCAL_DIR + "/" + NAME;
  int error = 0;
  bool trusted = runtime::only_root_may_change(LOCAL_DIR, error) &&
                 runtime::only_root_may_change(recipe, error);
  // Only directories and regular files, each root's alone, all the way down.
  auto inside = [&trusted](const std::string &, const struct stat &st) {
    bool kind = S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
    trusted = trusted && kind && runtime::only_root_may_change(st);
  };
  bool read_whole = trusted && walk_entries(recipe, inside);
  return trusted && read_whole;
}

bool local_recipe_trusted(const std::string &LOCAL_DIR, const std::string &NAME) {
  if (only_root_may_change_recipe(LOCAL_DIR, NAME))
    return true;
  runtime::console_line("Refusing " + NAME + ": the local recipe " + LOCAL_DIR + "/" + NAME +
                        " may be changed by others than root.");
  return false;
}

}  // namespace packages
