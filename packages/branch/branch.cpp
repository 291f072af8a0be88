#include "packages/branch/branch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/dirsearch.hpp"

namespace packages {

bool is_package_name(std::string_view NAME) {
  return !NAME.empty() && runtime::is_listed_name(NAME) &&
         NAME.find_first_of(std::string_view("/*?\0", 4)) == std::string_view::npos;
}

bool is_local_recipe(const std::string &LOCAL_DIR, const std::string &NAME) {
  struct stat st;
  // As in a category: a name that is not there, or cannot be reached, is
  // no local recipe; a link is followed.
  return !LOCAL_DIR.empty() && is_package_name(NAME) &&
         ::stat((LOCAL_DIR + "/" + NAME).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

}  // namespace packages
