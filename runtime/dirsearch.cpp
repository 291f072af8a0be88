#include "runtime/dirsearch.hpp"

#include <sys/stat.h>

#include "runtime/namematch.hpp"

namespace runtime {

bool is_listed_name(std::string_view name) {
  return !(name.starts_with('.') && (name.size() == 1 || name[1] != '.' || name.size() == 2));
}

DirSearch::DirSearch(std::string_view pattern) {
  std::size_t slash = pattern.rfind('/');
  directory_ = std::string(pattern.substr(0, slash + 1));
  pattern_ = std::string(pattern.substr(slash + 1));
  // A directory that cannot be opened simply has no matches.
  dir_ = ::opendir(directory_.empty() ? "." : directory_.c_str());
}

DirSearch::~DirSearch() {
  // closedir only fails for a stream that is not open; nothing to report.
  if (dir_ != nullptr)
    (void)::closedir(dir_);
}

// Only a link or an entry of unknown type needs its status read.
bool DirSearch::is_directory(const dirent &entry) {
  if (entry.d_type == DT_DIR)
    return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
    return false;
  struct stat st;
  std::string path = directory_ + entry.d_name;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirSearch::next(std::string &name) {
  if (dir_ == nullptr)
    return false;
  // readdir gives nullptr both at the end and on a read error; either ends
  // the listing.
  while (const dirent *entry = ::readdir(dir_)) {
    if (!is_listed_name(entry->d_name))
      continue;
    if (!name_matches(pattern_, entry->d_name) || !is_directory(*entry))
      continue;
    name = entry->d_name;
    return true;
  }
  return false;
}

}  // namespace runtime
