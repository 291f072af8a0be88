#include "packages/branch/recipefiles.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace packages {

namespace {

// Visits what the directory path (relative as prefix) holds; false when
// anything of it could not be read.
bool walk(const std::string &path, const std::string &prefix, const EntryVisitor &visit) {
  DIR *dir = ::opendir(path.c_str());
  if (dir == nullptr)
    return false;
  bool whole = true;
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(dir);
    if (entry == nullptr) {
      whole = whole && errno == 0;  // a listing cut short proves nothing
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    std::string entry_path = path + "/" + entry->d_name;
    struct stat st;
    if (::lstat(entry_path.c_str(), &st) != 0) {
      whole = false;
      continue;
    }
    visit(prefix + entry->d_name, st);
    if (S_ISDIR(st.st_mode))
      whole = walk(entry_path, prefix + entry->d_name + "/", visit) && whole;
  }
  // closedir only fails for a stream that is not open.
  (void)::closedir(dir);
  return whole;
}

}  // namespace

bool walk_entries(const std::string &path, const EntryVisitor &visit) {
  return walk(path, "", visit);
}

RecipeFiles recipe_files(const std::string &path) {
  RecipeFiles found;
  bool whole = walk_entries(path, [&found](const std::string &relative, const struct stat &st) {
    if (S_ISREG(st.st_mode))
      found.files.push_back(relative);
    else if (!S_ISDIR(st.st_mode))
      found.only_files = false;
  });
  found.only_files = found.only_files && whole;
  std::sort(found.files.begin(), found.files.end());
  return found;
}

bool is_plain_file(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace packages
