/*
 * Builds each package that walk_matches reports for PKG, in the order reported, and gives false
 * when any BUILDPKG failed; a failure is only recorded, so the matches after it are still tried.
 */
#include <string>

#include "packages/matchwalk.hpp"
#include "packages/packages.hpp"
#include "runtime/console.hpp"

namespace packages {

bool INSTALLPKG(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
                const std::string &TEMPDIR, bool FORCE) {
  bool all_went_well = true;
  walk_matches(ROOTDIR, V, PKG, [&](const std::string &DIR, const std::string &NAME) {
    std::string PATH = ROOTDIR + "/" + V + "/" + DIR + "/" + NAME + "/";
    runtime::console_line("# " + NAME + " (" + DIR + ")");
    if (!BUILDPKG(PATH, NAME, TEMPDIR, FORCE))
      all_went_well = false;
  });
  runtime::console_line();
  return all_went_well;
}

}  // namespace packages
