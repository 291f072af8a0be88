#include "packages/build/installpkg.hpp"

#include <string>

#include "packages/branch/branch.hpp"
#include "packages/branch/matchwalk.hpp"
#include "packages/build/buildpkg.hpp"
#include "packages/build/localcopy.hpp"
#include "packages/build/options.hpp"
#include "runtime/console.hpp"

namespace packages {

namespace {

// The build of the local recipe NAME, from a copy of it.
Outcome install_local(PackageRun &run, BuildRecipe &recipe) {
  RecipeCopy copy(run.ROOTDIR, run.settings.LOCAL_DIR, recipe.NAME);
  if (!copy.made())
    return Outcome::refused;
  recipe.PATH = copy.PATH();
  return BUILDPKG(run, recipe);
}

}  // namespace

Outcome install_match(PackageRun &run, const std::string &DIR, const std::string &NAME) {
  runtime::console_line("# " + NAME + " (" + DIR + ")");
  BuildRecipe recipe{{}, NAME, DIR, {}};
  if (!run.settings.OPTIONS_DIR.empty()) {
    SavedOptions options = saved_options(run.settings.OPTIONS_DIR, NAME);
    if (options.refusal.empty())
      options.refusal = environment_fault(NAME, options.assignments);
    if (!options.refusal.empty()) {
      runtime::console_line(options.refusal);
      return Outcome::refused;
    }
    if (!options.assignments.empty())
      runtime::console_line("Options: " + options_text(options.assignments));
    recipe.options = std::move(options.assignments);
  }
  if (DIR == local_category && is_local_recipe(run.settings.LOCAL_DIR, NAME))
    return install_local(run, recipe);
  if (!recipe_trusted(run.proof, run.ROOTDIR, run.V, run.fingerprint, DIR, NAME))
    return Outcome::refused;
  recipe.PATH = run.ROOTDIR + "/" + run.V + "/" + DIR + "/" + NAME + "/";
  return BUILDPKG(run, recipe);
}

bool INSTALLPKG(PackageRun &run, const std::string &PKG) {
  bool all_went_well = true;
  walk_matches(run.ROOTDIR, run.V, run.settings.LOCAL_DIR, PKG,
               [&](const std::string &DIR, const std::string &NAME) {
                 if (!went_well(install_match(run, DIR, NAME)))
                   all_went_well = false;
               });
  runtime::console_line();
  return all_went_well;
}

}  // namespace packages
