#include "packages/build/findpkg.hpp"

#include <string>

#include "packages/branch/matchwalk.hpp"
#include "packages/build/installpkg.hpp"
#include "runtime/console.hpp"

namespace packages {

bool FINDPKG(const std::string &ROOTDIR, const std::string &V, const std::string &PKG,
             bool INSTALL, const std::string &TEMPDIR, bool FORCE,
             const std::string &fingerprint) {
  unsigned long P = 0;
  walk_matches(ROOTDIR, V, PKG, [&P](const std::string &, const std::string &NAME) {
    runtime::console_line(std::to_string(++P) + ": " + NAME);
  });
  runtime::console_line("Found " + std::to_string(P) + " matches.");
  if (P == 0 || !INSTALL)
    return true;
  runtime::console_line();
  return INSTALLPKG(ROOTDIR, V, PKG, TEMPDIR, FORCE, fingerprint);
}

}  // namespace packages
