// Trust in a local recipe, LOCAL_DIR/NAME/ (packages/branch/branch.hpp).
//
// A local recipe is in no signed list: it is trusted because only root can
// change it. LOCAL_DIR must be a place only root can change, it and every
// directory above it up to "/" (runtime/rootonly.hpp); the recipe's
// directory and every directory and file in it must be owned by root and
// writable by neither its group nor others. Anything in it that is neither
// a directory nor a regular file (a symbolic link, a fifo) may lead to
// what others can change, and does not pass either, nor does a directory
// that cannot be read. A symbolic link LOCAL_DIR/NAME to a recipe
// elsewhere is followed; the place it leads to must be root's up to "/"
// as well.
//
// The recipe is walked through descriptors opened once, from LOCAL_DIR
// down: each directory and file is opened in the directory that holds it,
// itself and not a link, and checked by fstat(2) on what was opened as it
// is opened; nothing of it is looked up by its path again. So whatever
// uses the walk (the copy a build is made from) reads exactly what was
// checked, even if the tree is renamed or replaced meanwhile.
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>

namespace packages {

// What the walk of a recipe meets: the recipe's directory itself (relative
// ""), then each directory, before what it holds, and each regular file in
// it, by its path relative to the recipe's directory ("patches",
// "patches/fix.diff"), opened as fd, with its status.
using RecipeVisitor =
    std::function<void(const std::string &relative, int fd, const struct stat &st)>;

// Walks the local recipe NAME, visiting each of its entries once it passed;
// false as soon as one does not pass (what was visited by then is no
// recipe). Says nothing.
bool walk_local_recipe(const std::string &LOCAL_DIR, const std::string &NAME,
                       const RecipeVisitor &visit);

// The same in the directory local, LOCAL_DIR opened (and checked) already.
bool walk_local_recipe_in(int local, const std::string &LOCAL_DIR, const std::string &NAME,
                          const RecipeVisitor &visit);

// Whether the local recipe NAME passes, saying nothing.
bool only_root_may_change_recipe(const std::string &LOCAL_DIR, const std::string &NAME);

// "Refusing NAME: the local recipe LOCAL_DIR/NAME may be changed by others
// than root.", the line of a recipe that does not pass.
std::string local_recipe_refusal(const std::string &LOCAL_DIR, const std::string &NAME);

}  // namespace packages
