/*
 * Lists the entries that hold PKG in their names, in all categories of branch V under ROOTDIR, and
 * goes on to an install when asked to. INSTALLPKG receives PKG as it was given, not the names that
 * were found.
 */
#include <string>

#include "packages/packages.hpp"
#include "runtime/console.hpp"
#include "runtime/dirsearch.hpp"

namespace packages {

bool FINDPKG(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
             bool INSTALL, const std::string &TEMPDIR, bool FORCE) {
  // The count runs on across the categories, so the last number shown is also the total.
  unsigned long P = 0;
  std::string PATTERN1 = ROOTDIR + "/" + V + "/*";
  runtime::DirSearch categories(PATTERN1);
  std::string category;
  std::string package;
  while (categories.next(category)) {
    std::string PATTERN2 = ROOTDIR + "/" + V + "/" + category + "/*" + PKG + "*";
    runtime::DirSearch matches(PATTERN2);
    while (matches.next(package))
      runtime::console_line(std::to_string(++P) + ": " + package);
  }
  runtime::console_line("Found " + std::to_string(P) + " matches.");
  // A search without a match returns true as well; false can come only from INSTALLPKG.
  if (P == 0 || !INSTALL)
    return true;
  runtime::console_line();
  return INSTALLPKG(ROOTDIR, V, PKG, TEMPDIR, FORCE);
}

}  // namespace packages
