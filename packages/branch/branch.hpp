// The packages of the local copy's branch ROOTDIR/V by exact name, and the
// administrator's own recipes beside it.
//
// The category directories are listed once, by the rules of the directory
// search (hidden names passed over, links followed), and each is opened
// once; a name is then looked up with one stat per category relative to
// it, never by walking the branch. A package
// NAME is a directory (or a link to one) ROOTDIR/V/CATEGORY/NAME; where two
// categories hold one, the first category listed counts. Only a name the
// directory search could yield, without "/", "*" or "?", is looked up: any
// other names no package, so nothing taken from a recipe can point outside
// the branch.
//
// A local recipe is a directory (or a link to one) LOCAL_DIR/NAME/ that
// holds NAME.info. It takes the place of the branch's package NAME, or adds
// NAME where the branch has none; its category is "local". A directory in
// LOCAL_DIR that holds no NAME.info (a backup, mine.orig) is no recipe; it
// is said once per run, "Leaving out LOCAL_DIR/NAME: it is not a recipe
// (no NAME.info).", when it is met. A branch category of that
// name holds the packages of that category as before, but none that a
// local recipe takes the place of.
//
// Every package, for the commands that look at all of them, is listed here
// too and nowhere else.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

inline constexpr std::string_view local_category = "local";

// Whether NAME can be the name of a package directory.
bool is_package_name(std::string_view NAME);

// Whether LOCAL_DIR/NAME/ is a local recipe; never for an empty LOCAL_DIR.
bool is_local_recipe(const std::string &LOCAL_DIR, const std::string &NAME);

// The names of the local recipes in LOCAL_DIR, in byte order (none for an
// empty LOCAL_DIR); LOCAL_DIR is listed once, by the rules of the
// directory search.
std::set<std::string> local_recipe_names(const std::string &LOCAL_DIR);

// "No package NAME in the V branch.", the line of the commands that look a
// package up by its exact name.
std::string no_such_package(const std::string &NAME, const std::string &V);

// "The V branch has no local copy yet; run pkgkiln sync first.", the line
// of the commands that would otherwise take every package for gone.
std::string no_local_copy(const std::string &V);

struct BranchPackage {
  std::string name;
  std::string category;
};

class Branch {
public:
  // Without a LOCAL_DIR the branch has no local recipes.
  Branch(const std::string &ROOTDIR, const std::string &V, const std::string &LOCAL_DIR = {});
  ~Branch();
  Branch(const Branch &) = delete;
  Branch &operator=(const Branch &) = delete;

  const std::string &V() const { return V_; }

  // Whether the local copy ROOTDIR/V is there at all (a directory, or a
  // link to one).
  bool has_copy() const;

  // The category of package NAME ("local" for a local recipe), or nothing
  // when there is no such package.
  std::optional<std::string> category_of(const std::string &NAME) const;

  // The package directory ROOTDIR/V/CATEGORY/NAME/, or LOCAL_DIR/NAME/ for
  // the local recipe NAME.
  std::string directory(const std::string &CATEGORY, const std::string &NAME) const;

  // Whether NAME is a local recipe.
  bool is_local(const std::string &NAME) const { return is_local_recipe(local_, NAME); }

  // The directory of the local recipes; empty when there are none.
  const std::string &local_dir() const { return local_; }

  // Every package once, local recipes among them, in byte order of the
  // names, each in the category category_of gives it: each category, and
  // LOCAL_DIR, listed once by the rules of the directory search.
  std::vector<BranchPackage> every_package() const;

private:
  std::string top_;  // ROOTDIR/V/
  std::string V_;
  std::string local_;  // LOCAL_DIR
  struct Category {
    std::string name;
    int fd;  // the category directory, opened for lookups only
  };
  std::vector<Category> categories_;  // in listing order
};

}  // namespace packages
