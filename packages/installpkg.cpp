#include <string>

#include "packages/packages.hpp"
#include "runtime/console.hpp"
#include "runtime/dirsearch.hpp"

namespace packages {

bool INSTALLPKG(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
                const std::string &TEMPDIR, bool FORCE) {
  bool all_went_well = true;
  std::string PATTERN1 = ROOTDIR + "/" + V + "/*";
  runtime::DirSearch categories(PATTERN1);
  std::string DIR;
  std::string package;
  while (categories.next(DIR)) {
    std::string PATTERN2 = ROOTDIR + "/" + V + "/" + DIR + "/*" + PKG + "*";
    runtime::DirSearch matches(PATTERN2);
    while (matches.next(package)) {
      std::string PATH = ROOTDIR + "/" + V + "/" + DIR + "/" + package + "/";
      runtime::console_line("# " + package + " (" + DIR + ")");
      if (!BUILDPKG(PATH, package, TEMPDIR, FORCE))
        all_went_well = false;
    }
  }
  runtime::console_line();
  return all_went_well;
}

}  // namespace packages
