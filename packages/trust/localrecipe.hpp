// Trust in a local recipe, LOCAL_DIR/NAME/ (packages/branch/branch.hpp).
//
// A local recipe is in no signed list: it is trusted because only root can
// change it. LOCAL_DIR itself, the recipe's directory and every directory
// and file in it must be owned by root and writable by neither its group
// nor others (runtime/rootonly.hpp); anything in it that is neither a
// directory nor a regular file (a symbolic link, a fifo) may lead to what
// others can change, and does not pass either, nor does a directory that
// cannot be read.
#pragma once

#include <string>

namespace packages {

// Whether the local recipe NAME passes, saying nothing.
bool only_root_may_change_recipe(const std::string &LOCAL_DIR, const std::string &NAME);

// Whether the local recipe NAME passes; otherwise says "Refusing NAME: the
// local recipe LOCAL_DIR/NAME may be changed by others than root." and
// gives false.
bool local_recipe_trusted(const std::string &LOCAL_DIR, const std::string &NAME);

}  // namespace packages
