// The packages of the local copy's branch ROOTDIR/V by exact name.
//
// The category directories are listed once, by the rules of the directory
// search (hidden names passed over, links followed), and each is opened
// once; a name is then looked up with one stat per category relative to
// it, never by walking the branch. A package
// NAME is a directory (or a link to one) ROOTDIR/V/CATEGORY/NAME; where two
// categories hold one, the first category listed counts. Only a name the
// directory search could yield, without "/", "*" or "?", is looked up: any
// other names no package, so nothing taken from a recipe can point outside
// the branch. Every package of the branch, for the commands that look at all
// of them, is listed here too and nowhere else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

// Whether NAME can be the name of a package directory.
bool is_package_name(std::string_view NAME);

// "No package NAME in the V branch.", the line of the commands that look a
// package up by its exact name.
std::string no_such_package(const std::string &NAME, const std::string &V);

struct BranchPackage {
  std::string name;
  std::string category;
};

class Branch {
public:
  Branch(const std::string &ROOTDIR, const std::string &V);
  ~Branch();
  Branch(const Branch &) = delete;
  Branch &operator=(const Branch &) = delete;

  const std::string &V() const { return V_; }

  // The category of package NAME, or nothing when the branch has none.
  std::optional<std::string> category_of(const std::string &NAME) const;

  // The package directory ROOTDIR/V/CATEGORY/NAME/.
  std::string directory(const std::string &CATEGORY, const std::string &NAME) const;

  // Every package of the branch once, in byte order of the names, each in
  // the category category_of gives it: each category listed once by the
  // rules of the directory search.
  std::vector<BranchPackage> every_package() const;

private:
  std::string top_;  // ROOTDIR/V/
  std::string V_;
  struct Category {
    std::string name;
    int fd;  // the category directory, opened for lookups only
  };
  std::vector<Category> categories_;  // in listing order
};

}  // namespace packages
