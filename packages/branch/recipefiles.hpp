// What a package directory of the local copy holds, for the checks of its
// recipe: every regular file, by its path relative to the package
// directory ("README", "patches/fix.diff"), subdirectories walked. Links
// are not followed inside it.
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace packages {

struct RecipeFiles {
  std::vector<std::string> files;  // the regular files, in name order
  // False when anything else was found (a symbolic link, a fifo, a device,
  // a socket), or a directory could not be read: such a directory never
  // matches a recipe.
  bool only_files = true;
};

// The files of the package directory at path (links to it followed).
RecipeFiles recipe_files(const std::string &path);

// What the walk of a package directory meets: each entry's path relative
// to it ("patches", "patches/fix.diff") and its status, links not
// followed; a directory before what it holds.
using EntryVisitor = std::function<void(const std::string &relative, const struct stat &st)>;

// Walks every entry of the directory at path (links to it followed), its
// subdirectories too. False when a directory could not be read whole or
// an entry's status could not be read.
bool walk_entries(const std::string &path, const EntryVisitor &visit);

// Whether path is a regular file itself: a link, even to one, is not.
bool is_plain_file(const std::string &path);

}  // namespace packages
