// The package files a build writes into the output directory.
//
// A package file of NAME is a regular file named
// NAME-VERSION-ARCH-BUILD followed by "sb.tgz": exactly NAME before the
// last three "-" fields, none of them empty. Other packages whose names
// begin with NAME are not its files.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace packages {

bool is_package_file_of(std::string_view file, std::string_view NAME);

// What identifies one state of a file: a rewritten file differs in one of these.
struct FileStamp {
  dev_t device;
  ino_t inode;
  off_t size;
  long long modified_ns;
  long long changed_ns;
  bool operator==(const FileStamp &) const = default;
};

// The package files of NAME in directory, by name: regular files directly
// in it (a link is none).
using PackageFiles = std::map<std::string, FileStamp>;
PackageFiles package_files(const std::string &directory, std::string_view NAME);
// The same in the directory open as directory_fd, which stays open.
PackageFiles package_files(int directory_fd, std::string_view NAME);

// The names in after that are not in before or changed since, in name order.
std::vector<std::string> written_since(const PackageFiles &before, const PackageFiles &after);

}  // namespace packages
