#include "packages/trust/localrecipe.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <vector>

#include "runtime/descriptor.hpp"
#include "runtime/rootonly.hpp"

namespace packages {

namespace {

// The names in the open directory dir, but "." and ".."; false when it
// cannot be read whole.
bool names_in(int dir, std::vector<std::string> &names) {
  // The listing gets a descriptor of its own, which closedir closes.
  int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *stream = listed < 0 ? nullptr : ::fdopendir(listed);
  if (stream == nullptr) {
    if (listed >= 0)
      (void)::close(listed);  // only read: nothing to lose
    return false;
  }
  bool whole = true;
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(stream);
    if (entry == nullptr) {
      whole = errno == 0;  // a listing cut short proves nothing
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  // closedir only fails for a stream that is not open.
  (void)::closedir(stream);
  return whole;
}

// The regular file name in dir, opened itself (no link, no fifo waited
// for) and checked on what was opened.
runtime::Descriptor open_root_only_file(int dir, const std::string &name, struct stat &st) {
  int fd;
  do
    fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  runtime::Descriptor file(fd);
  if (!file || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !runtime::only_root_may_change(st))
    return runtime::Descriptor();
  return file;
}

// Visits what the checked directory dir holds, as relative + name,
// subdirectories walked in turn.
bool walk_directory(int dir, const std::string &relative, const RecipeVisitor &visit) {
  std::vector<std::string> names;
  if (!names_in(dir, names))
    return false;
  for (const std::string &name : names) {
    std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    // Looked at before it is opened: neither a device nor a fifo is opened.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    if (S_ISDIR(st.st_mode)) {
      int error = 0;
      runtime::Descriptor sub = runtime::open_root_only_directory(dir, name.c_str(), error);
      if (!sub || ::fstat(sub.get(), &st) != 0)
        return false;
      visit(path, sub.get(), st);
      if (!walk_directory(sub.get(), path, visit))
        return false;
    } else if (S_ISREG(st.st_mode)) {
      runtime::Descriptor file = open_root_only_file(dir, name, st);
      if (!file)
        return false;
      visit(path, file.get(), st);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool walk_local_recipe(const std::string &LOCAL_DIR, const std::string &NAME,
                       const RecipeVisitor &visit) {
  int error = 0;
  runtime::Descriptor local = runtime::open_root_only_place(LOCAL_DIR, error);
  return local && walk_local_recipe_in(local.get(), LOCAL_DIR, NAME, visit);
}

bool walk_local_recipe_in(int local, const std::string &LOCAL_DIR, const std::string &NAME,
                          const RecipeVisitor &visit) {
  int error = 0;
  runtime::Descriptor recipe = runtime::open_root_only_directory(local, NAME.c_str(), error);
  struct stat st;
  // A link in LOCAL_DIR, which only root can change, to a recipe elsewhere.
  if (!recipe && error == ENOTDIR &&
      ::fstatat(local, NAME.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    recipe = runtime::open_root_only_place(LOCAL_DIR + "/" + NAME, error);
  if (!recipe || ::fstat(recipe.get(), &st) != 0)
    return false;
  visit("", recipe.get(), st);
  return walk_directory(recipe.get(), "", visit);
}

bool only_root_may_change_recipe(const std::string &LOCAL_DIR, const std::string &NAME) {
  return walk_local_recipe(LOCAL_DIR, NAME, [](const std::string &, int, const struct stat &) {});
}

std::string local_recipe_refusal(const std::string &LOCAL_DIR, const std::string &NAME) {
  return "Refusing " + NAME + ": the local recipe " + LOCAL_DIR + "/" + NAME +
         " may be changed by others than root.";
}

}  // namespace packages
