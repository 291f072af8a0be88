#include "packages/branch/branch.hpp"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/console.hpp"
#include "runtime/dirsearch.hpp"
#include "runtime/text.hpp"

namespace packages {

bool is_package_name(std::string_view NAME) {
  return !NAME.empty() && runtime::is_listed_name(NAME) &&
         NAME.find_first_of(std::string_view("/*?\0", 4)) == std::string_view::npos;
}

namespace {

// Whether the directory LOCAL_DIR/NAME holds NAME.info, a regular file (a
// link followed); says once per run of one that does not.
bool holds_recipe(const std::string &LOCAL_DIR, const std::string &NAME) {
  struct stat st;
  std::string info = LOCAL_DIR + "/" + NAME + "/" + NAME + ".info";
  if (::stat(info.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return true;
  // Lookups may run on the jobs' threads (branchqueue): one says it, once.
  static std::mutex saying;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> hold(saying);
  if (said.insert(LOCAL_DIR + "/" + NAME).second)
    runtime::console_line(runtime::text_shown("Leaving out " + LOCAL_DIR + "/" + NAME +
                                              ": it is not a recipe (no " + NAME + ".info)."));
  return false;
}

}  // namespace

bool is_local_recipe(const std::string &LOCAL_DIR, const std::string &NAME) {
  struct stat st;
  // As in a category: a name that is not there, or cannot be reached, is
  // no local recipe; a link is followed.
  return !LOCAL_DIR.empty() && is_package_name(NAME) &&
         ::stat((LOCAL_DIR + "/" + NAME).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         holds_recipe(LOCAL_DIR, NAME);
}

std::set<std::string> local_recipe_names(const std::string &LOCAL_DIR) {
  std::set<std::string> names;
  if (LOCAL_DIR.empty())
    return names;
  runtime::DirSearch recipes(LOCAL_DIR + "/*");
  std::string NAME;
  while (recipes.next(NAME)) {
    if (is_package_name(NAME) && holds_recipe(LOCAL_DIR, NAME))
      names.insert(NAME);
  }
  return names;
}

bool Branch::has_copy() const {
  struct stat st;
  return ::stat(top_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string no_local_copy(const std::string &V) {
  return "The " + V + " branch has no local copy yet; run pkgkiln sync first.";
}

std::string no_such_package(const std::string &NAME, const std::string &V) {
  return "No package " + NAME + " in the " + V + " branch.";
}

Branch::Branch(const std::string &ROOTDIR, const std::string &V, const std::string &LOCAL_DIR)
    : top_(ROOTDIR + "/" + V + "/"), V_(V), local_(LOCAL_DIR) {
  runtime::DirSearch search(top_ + "*");
  std::string CATEGORY;
  while (search.next(CATEGORY)) {
    // O_PATH needs no permission on the directory itself; a category that
    // cannot be opened (gone since it was listed) holds no package.
    int fd = ::open((top_ + CATEGORY).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
      categories_.push_back(Category{CATEGORY, fd});
  }
}

Branch::~Branch() {
  for (const Category &category : categories_)
    (void)::close(category.fd);  // opened with O_PATH: nothing to lose
}

std::optional<std::string> Branch::category_of(const std::string &NAME) const {
  if (!is_package_name(NAME))
    return std::nullopt;
  if (is_local(NAME))
    return std::string(local_category);
  for (const Category &category : categories_) {
    struct stat st;
    // A name that is not there, or cannot be reached, is not in this
    // category; a link is followed.
    if (::fstatat(category.fd, NAME.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
      return category.name;
  }
  return std::nullopt;
}

std::string Branch::directory(const std::string &CATEGORY, const std::string &NAME) const {
  if (CATEGORY == local_category && is_local(NAME))
    return local_ + "/" + NAME + "/";
  return top_ + CATEGORY + "/" + NAME + "/";
}

std::vector<BranchPackage> Branch::every_package() const {
  std::set<std::string> local = local_recipe_names(local_);
  std::vector<BranchPackage> packages;
  for (const Category &category : categories_) {
    runtime::DirSearch search(top_ + category.name + "/*");
    std::string NAME;
    while (search.next(NAME)) {
      if (is_package_name(NAME) && !local.contains(NAME))
        packages.push_back(BranchPackage{NAME, category.name});
    }
  }
  for (const std::string &NAME : local)
    packages.push_back(BranchPackage{NAME, std::string(local_category)});
  // Where two categories hold a name, the first listed counts, as for
  // category_of: the sort keeps the listing order of equal names.
  auto by_name = [](const BranchPackage &a, const BranchPackage &b) { return a.name < b.name; };
  std::stable_sort(packages.begin(), packages.end(), by_name);
  auto same_name = [](const BranchPackage &a, const BranchPackage &b) { return a.name == b.name; };
  packages.erase(std::unique(packages.begin(), packages.end(), same_name), packages.end());
  return packages;
}

}  // namespace packages
