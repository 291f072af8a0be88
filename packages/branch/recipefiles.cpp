#include "packages/branch/recipefiles.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace packages {

namespace {

// Adds what directory (path, relative as prefix) holds to found.
void walk(const std::string &path, const std::string &prefix, RecipeFiles &found) {
  DIR *dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    found.only_files = false;
    return;
  }
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0)
        found.only_files = false;  // a listing cut short proves nothing
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    std::string entry_path = path + "/" + entry->d_name;
    struct stat st;
    if (::lstat(entry_path.c_str(), &st) != 0)
      found.only_files = false;
    else if (S_ISDIR(st.st_mode))
      walk(entry_path, prefix + entry->d_name + "/", found);
    else if (S_ISREG(st.st_mode))
      found.files.push_back(prefix + entry->d_name);
    else
      found.only_files = false;
  }
  // closedir only fails for a stream that is not open.
  (void)::closedir(dir);
}

}  // namespace

RecipeFiles recipe_files(const std::string &path) {
  RecipeFiles found;
  walk(path, "", found);
  std::sort(found.files.begin(), found.files.end());
  return found;
}

bool is_plain_file(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace packages
