#include "packages/trust/localrecipe.hpp"

#include <cerrno>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

#include "runtime/console.hpp"
#include "runtime/rootonly.hpp"

namespace packages {

namespace {

// Whether the directory at path holds only directories and regular files
// that only root may change, all the way down.
bool only_root_inside(const std::string &path) {
  DIR *dir = ::opendir(path.c_str());
  if (dir == nullptr)
    return false;
  bool passes = true;
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(dir);
    if (entry == nullptr) {
      passes = passes && errno == 0;  // a listing cut short proves nothing
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    std::string entry_path = path + "/" + entry->d_name;
    struct stat st;
    if (::lstat(entry_path.c_str(), &st) != 0 || !runtime::only_root_may_change(st))
      passes = false;
    else if (S_ISDIR(st.st_mode))
      passes = only_root_inside(entry_path);
    else if (!S_ISREG(st.st_mode))
      passes = false;
    if (!passes)
      break;
  }
  // closedir only fails for a stream that is not open.
  (void)::closedir(dir);
  return passes;
}

}  // namespace

bool local_recipe_trusted(const std::string &LOCAL_DIR, const std::string &NAME) {
  std::string recipe = LOCAL_DIR + "/" + NAME;
  int error = 0;
  if (runtime::only_root_may_change(LOCAL_DIR, error) &&
      runtime::only_root_may_change(recipe, error) && only_root_inside(recipe))
    return true;
  runtime::console_line("Refusing " + NAME + ": the local recipe " + recipe +
                        " may be changed by others than root.");
  return false;
}

}  // namespace packages
