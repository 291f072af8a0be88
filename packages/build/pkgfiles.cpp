#include "packages/build/pkgfiles.hpp"

#include <dirent.h>
#include <optional>
#include <sys/stat.h>

#include "packages/installed/pkgname.hpp"

namespace packages {

namespace {

constexpr std::string_view suffix = "sb.tgz";

long long nanoseconds(const struct timespec &t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

bool is_package_file_of(std::string_view file, std::string_view NAME) {
  if (file.size() <= suffix.size() || file.substr(file.size() - suffix.size()) != suffix)
    return false;
  // NAME-VERSION-ARCH-BUILDsb: BUILD is not empty, so "sb" alone is no field.
  std::string_view stem = file.substr(0, file.size() - std::string_view(".tgz").size());
  std::optional<PackageName> package = split_package_name(stem);
  return package && package->build.size() > 2 && package->name == NAME;
}

PackageFiles package_files(const std::string &directory, std::string_view NAME) {
  PackageFiles files;
  DIR *dir = ::opendir(directory.c_str());
  if (dir == nullptr)
    return files;  // no output directory: the build wrote no package file
  while (const dirent *entry = ::readdir(dir)) {
    if (!is_package_file_of(entry->d_name, NAME))
      continue;
    struct stat st;
    std::string path = directory + "/" + entry->d_name;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    files[entry->d_name] = FileStamp{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim),
                                     nanoseconds(st.st_ctim)};
  }
  // closedir only fails for a stream that is not open.
  (void)::closedir(dir);
  return files;
}

std::vector<std::string> written_since(const PackageFiles &before, const PackageFiles &after) {
  std::vector<std::string> written;
  for (const auto &[name, stamp] : after) {
    auto old = before.find(name);
    if (old == before.end() || !(old->second == stamp))
      written.push_back(name);
  }
  return written;
}

}  // namespace packages
