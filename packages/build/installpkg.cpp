#include "packages/build/installpkg.hpp"

#include <string>

#include "packages/branch/matchwalk.hpp"
#include "packages/build/buildpkg.hpp"
#include "runtime/console.hpp"

namespace packages {

bool install_match(PackageRun &run, const std::string &DIR, const std::string &NAME) {
  std::string PATH = run.ROOTDIR + "/" + run.V + "/" + DIR + "/" + NAME + "/";
  runtime::console_line("# " + NAME + " (" + DIR + ")");
  if (!recipe_trusted(run.proof, run.ROOTDIR, run.V, run.fingerprint, DIR, NAME))
    return false;
  return BUILDPKG(run.ROOTDIR, PATH, NAME, run.TEMPDIR, run.FORCE);
}

bool INSTALLPKG(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
                const std::string &TEMPDIR, bool FORCE, const std::string &fingerprint) {
  bool all_went_well = true;
  PackageRun run{ROOTDIR, V, TEMPDIR, FORCE, fingerprint};
  walk_matches(ROOTDIR, V, PKG, [&](const std::string &DIR, const std::string &NAME) {
    if (!install_match(run, DIR, NAME))
      all_went_well = false;
  });
  runtime::console_line();
  return all_went_well;
}

}  // namespace packages
