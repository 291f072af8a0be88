// The directory pattern search: the subdirectories of one directory whose
// names match a name pattern, yielded one by one in the order the system
// lists them. Nothing is collected or sorted.
//
// The pattern is a directory part and a name pattern, split at its last "/".
// Symbolic links are followed: a link to a directory counts as one, and an
// entry whose status cannot be read is passed over. ".", "..", hidden names
// (two or more bytes, the first ".", the second not ".") and entries that are
// not directories are never yielded. A directory that cannot be opened
// yields nothing, and a read error ends the listing; neither is reported.
//
// Searches are independent: any number may be open at once.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>

namespace runtime {

// Whether a name is one the search can yield: not ".", ".." or hidden.
bool is_listed_name(std::string_view name);

class DirSearch {
public:
  explicit DirSearch(std::string_view pattern);
  ~DirSearch();
  DirSearch(const DirSearch &) = delete;
  DirSearch &operator=(const DirSearch &) = delete;

  // The next match into name; false when there are no more.
  bool next(std::string &name);

private:
  bool is_directory(const dirent &entry);

  std::string directory_;  // the directory part, ending with "/"
  std::string pattern_;    // the name pattern
  DIR *dir_ = nullptr;
};

}  // namespace runtime
