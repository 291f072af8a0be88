// What a package directory of the local copy holds, for the checks of its
// recipe: every regular file, by its path relative to the package
// directory ("README", "patches/fix.diff"), subdirectories walked. Links
// are not followed inside it.
#pragma once

#include <string>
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

// Whether path is a regular file itself: a link, even to one, is not.
bool is_plain_file(const std::string &path);

}  // namespace packages
