/*
 * Loads the names in the package database directory once and answers from memory what is
 * installed. regular_entries gives the sorted file names, and the constructor splits them into two
 * maps keyed by package name: packages_ holds one package for a name, entries_ all the entries
 * that gave it. The functions after the class work on build fields and SlackBuild text, so that an
 * installed build can be set against a recipe's.
 */
#include "packages/installed/installed.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "runtime/iofailure.hpp"
#include "runtime/text.hpp"

namespace packages {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_with(std::string_view text, std::string_view end) {
  // The size is tested first, since the subtraction would wrap around for a text shorter than end.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Whether the entry of the database directory is a regular file; a link
// is not followed.
bool is_regular_entry(const std::string &directory, const dirent &entry) {
  // The type from readdir saves a call per entry, but some file systems report DT_UNKNOWN, and
  // then lstat has to tell.
  if (entry.d_type != DT_UNKNOWN)
    return entry.d_type == DT_REG;
  struct stat st;
  std::string path = directory + "/" + entry.d_name;
  // An entry that vanished or cannot be read is no installed package.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names of the regular files in directory, in byte order.
std::vector<std::string> regular_entries(const std::string &directory) {
  std::vector<std::string> names;
  DIR *dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT)
      return names;  // no package database: nothing is installed
    runtime::io_failure(errno);
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and sets errno only for the error. It
    // is cleared before each call because the lstat of the entry before may have set it.
    errno = 0;
    const dirent *entry = ::readdir(dir);
    if (entry == nullptr)
      break;
    if (is_regular_entry(directory, *entry))
      names.emplace_back(entry->d_name);
  }
  // Kept before closedir, which may change errno itself.
  int read_error = errno;
  // closedir only fails for a stream that is not open.
  (void)::closedir(dir);
  if (read_error != 0)
    runtime::io_failure(read_error);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

PackageDatabase::PackageDatabase(const std::string &directory) {
  for (const std::string &entry : regular_entries(directory)) {
    if (std::optional<PackageName> package = split_package_name(entry)) {
      // With foo-1.0-x86_64-1 and foo-1.1-x86_64-1 both names are listed here, while emplace below
      // keeps the 1.0 package, as it does not replace a name already present. The sorted entries
      // make that choice the same on each run.
      entries_[package->name].push_back(entry);
      packages_.emplace(package->name, std::move(*package));
    }
  }
}

std::vector<std::string> PackageDatabase::entries_of(const std::string &NAME) const {
  auto found = entries_.find(NAME);
  return found == entries_.end() ? std::vector<std::string>() : found->second;
}

// The pointer leads into packages_, so it must not outlive the database.
const PackageName *PackageDatabase::find(const std::string &NAME) const {
  auto found = packages_.find(NAME);
  return found == packages_.end() ? nullptr : &found->second;
}

std::string installed_as(const PackageName &package) {
  return package.version + "-" + package.build;
}

bool is_repository_build(const PackageName &package) {
  return ends_with(package.build, "sb") || ends_with(package.build, "_SBo");
}

// "12_SBo" gives "12", and "sb" gives an empty string.
std::string build_number(std::string_view build) {
  std::size_t end = 0;
  while (end < build.size() && is_digit(build[end]))
    ++end;
  return std::string(build.substr(0, end));
}

bool same_build_number(std::string_view a, std::string_view b) {
  // Leading zeros are cut and the rest is compared as text, so a long number cannot overflow: "01"
  // equals "1". Of a number that is all zeros the last one stays, so "00" equals "0" but not an
  // empty build number.
  auto significant = [](std::string_view n) {
    std::size_t first = n.find_first_not_of('0');
    return first == std::string_view::npos ? n.substr(n.empty() ? 0 : n.size() - 1)
                                           : n.substr(first);
  };
  return significant(a) == significant(b);
}

std::optional<std::string> slackbuild_build_number(std::string_view content) {
  constexpr std::string_view start = "BUILD=${BUILD:-";
  for (std::string_view line : runtime::text_lines(content)) {
    // The assignment has to open the line; an indented or commented one is passed over.
    if (!line.starts_with(start))
      continue;
    std::string_view rest = line.substr(start.size());
    std::string number = build_number(rest);
    rest.remove_prefix(number.size());
    // The digits must run up to the brace: BUILD=${BUILD:-2} gives "2", while a default such as
    // 2beta is passed over and the search goes on.
    if (number.empty() || !rest.starts_with('}'))
      continue;
    rest.remove_prefix(1);
    // The carriage return is allowed for files with CRLF line ends. Other text after the brace
    // rules the line out.
    if (rest.find_first_not_of(" \t\r") == std::string_view::npos)
      return number;
  }
  return std::nullopt;
}

}  // namespace packages
