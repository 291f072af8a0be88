// The signed checksum list of a branch: CHECKSUMS.md5 at its top, read and
// checked.
//
// After a few header lines the list gives one line per file of the branch:
// 32 hexadecimal digits, two spaces, "./" and the file's path inside the
// branch. md5sum's own form for a name that holds a backslash or a line
// end is read too: the line then begins with a backslash, and the name
// writes "\\" for a backslash, "\n" for a line end and "\r" for a carriage
// return. Lines of any other shape are passed over, and so is a line whose
// path could leave the branch or names a file in more than one way: an
// absolute path, or one with an empty, "." or ".." component.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "packages/trust/md5cache.hpp"

namespace packages {

struct ListedFile {
  std::string path;  // inside the branch, without the leading "./"
  std::string md5;   // in lower case
};

// The files of a list, in the order it gives them.
using ChecksumList = std::vector<ListedFile>;

// The files of content; with a file_name, only the files of that name (in
// any directory), every other line passed over as soon as its name is read.
ChecksumList read_checksum_list(std::string_view content, std::string_view file_name = {});

// Checks the MD5 of every file of list inside the branch directory, the
// files taken on all processors at once, each MD5 from cache or hashed (a
// pass of the cache: what was found is kept in it); then, for each fault in
// the list's order, calls fault with "Changed since signing: ./PATH" or
// "Missing since signing: ./PATH". Gives the number of files checked.
std::size_t check_listed_files(const std::string &branch, const ChecksumList &list,
                               Md5Cache &cache,
                               const std::function<void(const std::string &)> &fault);

// The source archives a package's .info names for this machine: names that
// may lie in the package directory without being in the list.
using SourceNames = std::function<std::vector<std::string>()>;

// Whether every one of unlisted (paths relative to the package directory)
// lies directly in it and is a source archive that sources names.
bool only_source_archives(const std::set<std::string> &unlisted, const SourceNames &sources);

// A list by path, for the check of one package directory at a time.
class ChecksumIndex {
public:
  ChecksumIndex() = default;
  explicit ChecksumIndex(const ChecksumList &list);

  // Whether the package directory DIR/NAME of the branch holds exactly the
  // files the list gives for it, each with its MD5. A regular file directly
  // in it that the list does not give is let be only when the list gives
  // NAME.info, that file matches, and sources (then called) names it;
  // anything but directories and regular files never matches.
  bool recipe_matches(const std::string &branch, const std::string &DIR, const std::string &NAME,
                      const SourceNames &sources) const;

  // The MD5 the list gives for the file at path inside the branch; nullptr
  // for a file it does not give, or gives twice with two sums.
  const std::string *md5_of(const std::string &path) const;

private:
  std::map<std::string, std::string> md5_of_;  // "" for a path listed with two sums
};

}  // namespace packages
