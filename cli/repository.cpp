/*
 * Hands the repository directory, the signing home and the work directory to PackageRepository and
 * turns the result of rewrite into the exit status, stopping earlier when REPOSITORY_DIR is empty.
 */
#include "cli/repository.hpp"

#include "packages/repository/repository.hpp"
#include "runtime/console.hpp"

namespace cli {

int repository_command(const RunValues &run, const std::string &settings_file) {
  if (run.settings.REPOSITORY_DIR.empty()) {
    runtime::console_line("No REPOSITORY_DIR is set in " + settings_file + ".");
    return 1;
  }
  packages::PackageRepository repository(packages::RepositoryPlaces{
      run.settings.REPOSITORY_DIR, run.settings.SIGNING_HOME, run.ROOTDIR});
  return repository.rewrite() ? 0 : 1;
}

}  // namespace cli
