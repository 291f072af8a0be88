#include "packages/build/pkgfiles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return {};  // no output directory: the build wrote no package file
  PackageFiles files = package_files(fd, NAME);
  (void)::close(fd);  // a directory read only
  return files;
}

PackageFiles package_files(int directory_fd, std::string_view NAME) {
  PackageFiles files;
  int listed = ::dup(directory_fd);
  DIR *dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (dir == nullptr) {
    if (listed >= 0)
      (void)::close(listed);  // a copy of a directory's descriptor, read nothing through
    return files;
  }
  while (const dirent *entry = ::readdir(dir)) {
    if (!is_package_file_of(entry->d_name, NAME))
      continue;
    struct stat st;
    if (::fstatat(directory_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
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
