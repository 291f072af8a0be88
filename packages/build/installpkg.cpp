/*
 * Takes each match of a search term from its saved options and recipe check to BUILDPKG.
 * INSTALLPKG walks the matches and calls install_match, which has prepare_recipe settle the
 * options, the check and the recipe's directory before the build starts. Whether a recipe is local
 * decides both where it is read from and which check it gets. The run is shared by all these
 * steps, while each build has its own slot.
 */
#include "packages/build/installpkg.hpp"

#include <string>

#include "packages/branch/branch.hpp"
#include "packages/branch/matchwalk.hpp"
#include "packages/build/buildpkg.hpp"
#include "packages/build/localcopy.hpp"
#include "packages/build/options.hpp"
#include "packages/trust/localrecipe.hpp"
#include "runtime/console.hpp"

namespace packages {

namespace {

bool is_local(const PackageRun &run, const std::string &DIR, const std::string &NAME) {
  // The category alone does not decide: a name that is no local recipe is handled as one of the
  // branch, under ROOTDIR/V.
  return DIR == local_category && is_local_recipe(run.settings.LOCAL_DIR, NAME);
}

}  // namespace

const SourceCache &source_cache(const PackageRun &run) {
  // The result is a reference, so the empty cache must outlive the call.
  static const SourceCache none;
  return run.cache ? run.cache->get() : none;
}

std::string recipe_directory(const PackageRun &run, const std::string &DIR,
                             const std::string &NAME) {
  if (is_local(run, DIR, NAME))
    return run.settings.LOCAL_DIR + "/" + NAME + "/";
  return run.ROOTDIR + "/" + run.V + "/" + DIR + "/" + NAME + "/";
}

bool recipe_checked(PackageRun &run, const std::string &DIR, const std::string &NAME) {
  if (!is_local(run, DIR, NAME))
    return recipe_trusted(run.proof, run.ROOTDIR, run.V, run.fingerprint, DIR, NAME);
  if (only_root_may_change_recipe(run.settings.LOCAL_DIR, NAME))
    return true;
  runtime::console_line(local_recipe_refusal(run.settings.LOCAL_DIR, NAME));
  return false;
}

bool recipe_passes(PackageRun &run, const std::string &DIR, const std::string &NAME) {
  if (is_local(run, DIR, NAME))
    return only_root_may_change_recipe(run.settings.LOCAL_DIR, NAME);
  return recipe_refusal(run.proof, run.ROOTDIR, run.V, run.fingerprint, DIR, NAME).empty();
}

PreparedRecipe prepare_recipe(PackageRun &run, const std::string &DIR, const std::string &NAME,
                              bool show_options) {
  PreparedRecipe prepared;
  BuildRecipe recipe{{}, NAME, DIR, {}};
  if (!run.settings.OPTIONS_DIR.empty()) {
    SavedOptions options = saved_options(run.settings.OPTIONS_DIR, NAME);
    // The size check runs only on options that were read without refusal, so the first reason is
    // the one said.
    if (options.refusal.empty())
      options.refusal = environment_fault(NAME, options.assignments);
    if (!options.refusal.empty()) {
      runtime::console_line(options.refusal);
      return prepared;
    }
    if (show_options && !options.assignments.empty())
      runtime::console_line("Options: " + options_text(options.assignments));
    recipe.options = std::move(options.assignments);
  }
  if (is_local(run, DIR, NAME)) {
    // The build of the local recipe NAME is from a copy of it, made in
    // the walk that checks it.
    auto copy = std::make_shared<RecipeCopy>(run.ROOTDIR, run.settings.LOCAL_DIR, NAME);
    if (!copy->made())
      return prepared;
    prepared.copy = std::move(copy);
    recipe.PATH = prepared.copy->PATH();
  } else {
    if (!recipe_checked(run, DIR, NAME))
      return prepared;
    recipe.PATH = recipe_directory(run, DIR, NAME);
  }
  // Set last: every earlier return leaves recipe empty, which install_match takes as refused.
  prepared.recipe = std::move(recipe);
  return prepared;
}

Outcome install_match(PackageRun &run, const std::string &DIR, const std::string &NAME) {
  // This slot ends with the call, so its log path and interrupted flag do not reach the caller.
  BuildSlot slot{run.TEMPDIR};
  return install_match(run, DIR, NAME, slot);
}

Outcome install_match(PackageRun &run, const std::string &DIR, const std::string &NAME,
                      BuildSlot &slot) {
  runtime::console_line("# " + NAME + " (" + DIR + ")");
  PreparedRecipe prepared = prepare_recipe(run, DIR, NAME, true);
  if (!prepared.recipe)
    return Outcome::refused;
  // For a local recipe, PATH lies inside the directory that prepared.copy owns, so prepared must
  // live until BUILDPKG returns.
  return BUILDPKG(run, *prepared.recipe, slot);
}

bool INSTALLPKG(PackageRun &run, const std::string &PKG) {
  bool all_went_well = true;
  walk_matches(run.ROOTDIR, run.V, run.settings.LOCAL_DIR, PKG,
               [&](const std::string &DIR, const std::string &NAME) {
                 // A failure is only remembered; the walk goes on to the next match.
                 if (!went_well(install_match(run, DIR, NAME)))
                   all_went_well = false;
               });
  runtime::console_line();
  return all_went_well;
}

}  // namespace packages
