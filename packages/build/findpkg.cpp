/*
 * Shows the numbered matches of a term and, for an install, passes the same term on to a second
 * walk that does the building.
 */
#include "packages/build/findpkg.hpp"

#include <string>

#include "packages/branch/matchwalk.hpp"
#include "runtime/console.hpp"

namespace packages {

bool FINDPKG(PackageRun &run, const std::string &PKG, bool INSTALL) {
  unsigned long P = 0;
  walk_matches(run.ROOTDIR, run.V, run.settings.LOCAL_DIR, PKG,
               [&P](const std::string &, const std::string &NAME) {
                 runtime::console_line(std::to_string(++P) + ": " + NAME);
               });
  runtime::console_line("Found " + std::to_string(P) + " matches.");
  if (P == 0 || !INSTALL)
    return true;
  runtime::console_line();
  // INSTALLPKG searches afresh; the numbers shown select nothing.
  return INSTALLPKG(run, PKG);
}

}  // namespace packages
