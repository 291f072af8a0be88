#include "packages/build/buildpkg.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/branch/info.hpp"
#include "packages/branch/readme.hpp"
#include "packages/branch/recipefiles.hpp"
#include "packages/build/buildlog.hpp"
#include "packages/build/buildstep.hpp"
#include "packages/build/options.hpp"
#include "packages/build/pkgfiles.hpp"
#include "packages/sources/ahead.hpp"
#include "packages/sources/fetchsource.hpp"
#include "packages/sources/source.hpp"
#include "runtime/console.hpp"
#include "runtime/linereader.hpp"
#include "runtime/shell.hpp"

namespace packages {

namespace {

constexpr std::string_view INSTALLBIN = "upgradepkg --install-new --reinstall ";
constexpr std::string_view quietly = " > /dev/null 2>&1";

using runtime::console_line;
using runtime::run_command;
using runtime::shell_word;

bool confirmed(const std::string &NAME, bool FORCE) {
  if (FORCE)
    return true;
  return runtime::console_yes("Install package \"" + NAME + "\"? (y|n)");
}

// Step 2 and 3 for each source, in order (packages/sources/fetchsource.hpp):
// nothing when every source arrived and is good; otherwise the first
// fault, each said as it is found.
std::optional<Outcome> fetch_sources(PackageRun &run, const std::string &PATH,
                                     const std::vector<Source> &sources) {
  SourcePlaces places{source_cache(run), run.settings.sources.SOURCE_ARCHIVE};
  SourceSteps steps = console_steps();
  std::optional<Outcome> fault;
  for (const Source &source : sources) {
    SourceResult result = fetch_source(places, steps, source, PATH);
    if (result == SourceResult::failed_download)
      fault = fault.value_or(Outcome::failed_download);
    else if (result == SourceResult::failed_checksum)
      fault = fault.value_or(Outcome::failed_checksum);
  }
  return fault;
}

void remove_archives(const std::string &PATH, const std::vector<Source> &sources) {
  for (const Source &source : sources) {
    if (is_plain_file(PATH + source.TARBALL))
      (void)run_command("rm -fr " + shell_word(PATH + source.TARBALL) + std::string(quietly));
  }
}

// Installs the package files of NAME that the build wrote into the home
// directory: nothing when that went well, the fault when there is none or
// the install fails.
std::optional<Outcome> install_written(const std::string &NAME, const std::string &home,
                                       const PackageFiles &before) {
  std::vector<std::string> written = written_since(before, package_files(home, NAME));
  if (written.empty()) {
    console_line("No package file from the build of " + NAME + ".");
    return Outcome::failed_build;
  }
  std::string command(INSTALLBIN);
  for (std::size_t i = 0; i < written.size(); ++i)
    command += (i == 0 ? "" : " ") + shell_word(home + "/" + written[i]);
  if (!runtime::command_succeeded(run_command(command))) {
    console_line("Install of " + NAME + " failed.");
    return Outcome::failed_install;
  }
  return std::nullopt;
}

// The build of recipe, logged into log when there is a LOG_DIR, after
// what its downloads ahead wrote; nothing when it built.
std::optional<Outcome> build(const PackageRun &run, const BuildRecipe &recipe,
                             const std::string &VERSION, const std::string &SBCMD,
                             const std::string &home, const std::string &ahead_log,
                             std::optional<BuildLog> &log) {
  runtime::CommandExtras extras{recipe.options, nullptr};
  std::vector<std::string> set = {"TAG=sb", "TMP=" + run.TEMPDIR, "OUTPUT=" + home};
  if (!run.settings.JOBS.empty() && std::getenv("MAKEFLAGS") == nullptr &&
      !sets_variable(recipe.options, "MAKEFLAGS")) {
    std::string MAKEFLAGS = "MAKEFLAGS=-j" + run.settings.JOBS;
    extras.environment.push_back(MAKEFLAGS);
    set.push_back(MAKEFLAGS);
  }
  if (!run.settings.LOG_DIR.empty()) {
    log.emplace(run.settings.LOG_DIR,
                LogHeading{recipe.NAME, recipe.CATEGORY, VERSION, recipe.options, set});
    extras.log = log->file();
    if (extras.log != nullptr && !ahead_log.empty())
      extras.log->write("Downloaded ahead of the build:\n" + ahead_log +
                        (ahead_log.ends_with('\n') ? "\n" : "\n\n"));
  }
  BuildResult result = run_build(SBCMD, recipe.NAME, BuildPlaces{run.ROOTDIR, run.TEMPDIR, home},
                                 extras);
  if (log && !log->finish(result))
    log.reset();  // said so; no log to point to
  if (result.built())
    return std::nullopt;
  return Outcome::failed_build;
}

}  // namespace

Outcome BUILDPKG(PackageRun &run, const BuildRecipe &recipe) {
  const std::string &PATH = recipe.PATH;
  const std::string &NAME = recipe.NAME;
  std::string SB = PATH + NAME + ".SlackBuild";
  std::string SBCMD = "cd " + shell_word(PATH) + " && TAG=sb TMP=" + shell_word(run.TEMPDIR) +
                      " OUTPUT=" + "~ " + shell_word(SB);
  show_readme(PATH);
  if (!confirmed(NAME, run.FORCE))
    return Outcome::passed_over;

  std::string info = runtime::read_whole_file(PATH + NAME + ".info");
  PackageSources sources = sources_of(NAME, info, machine_name());
  if (!sources.refusal.empty()) {
    console_line(sources.refusal);
    return Outcome::refused;
  }
  // Only its own sources are waited for; they are in the cache now, or
  // are downloaded below as any other.
  std::string ahead_log;
  if (run.ahead != nullptr)
    ahead_log = run.ahead->wait_for(NAME).log;
  std::optional<Outcome> fault = fetch_sources(run, PATH, sources.sources);
  // OUTPUT=~ is the home directory as the shell's tilde gives it: HOME.
  const char *home_variable = std::getenv("HOME");
  std::string home = home_variable == nullptr ? std::string() : std::string(home_variable);
  PackageFiles before;
  std::optional<BuildLog> log;
  if (!fault) {
    (void)run_command("chmod +x " + shell_word(SB));
    before = package_files(home, NAME);
    fault = build(run, recipe, read_assignments(info)["VERSION"], SBCMD, home, ahead_log, log);
  }
  (void)run_command("rm -fr " + shell_word(run.TEMPDIR) + std::string(quietly));
  remove_archives(PATH, sources.sources);
  if (!fault)
    fault = install_written(NAME, home, before);
  if (fault == Outcome::failed_build && log)
    runtime::console_error_line("Build log: " + log->path());
  return fault.value_or(Outcome::installed);
}

}  // namespace packages
