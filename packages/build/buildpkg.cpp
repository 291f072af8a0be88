#include "packages/build/buildpkg.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "packages/branch/accounts.hpp"
#include "packages/branch/info.hpp"
#include "packages/branch/readme.hpp"
#include "packages/branch/recipefiles.hpp"
#include "packages/build/buildlog.hpp"
#include "packages/build/buildstep.hpp"
#include "packages/build/options.hpp"
#include "packages/build/pkgfiles.hpp"
#include "packages/installed/installed.hpp"
#include "packages/repository/packageserver.hpp"
#include "packages/sources/ahead.hpp"
#include "packages/sources/fetchsource.hpp"
#include "packages/sources/source.hpp"
#include "runtime/console.hpp"
#include "runtime/linereader.hpp"
#include "runtime/priority.hpp"
#include "runtime/shell.hpp"

namespace packages {

namespace {

constexpr std::string_view INSTALLBIN = "upgradepkg --install-new --reinstall ";
constexpr std::string_view quietly = " > /dev/null 2>&1";
// The niceness from which a build also gets the idle I/O class.
constexpr int idle_io_niceness = 10;

using runtime::console_line;
using runtime::run_command;
using runtime::shell_word;

bool confirmed(const std::string &NAME, bool FORCE) {
  if (FORCE)
    return true;
  return runtime::console_yes("Install package \"" + NAME + "\"? (y|n)");
}

// The first fault of a package's sources: how it ended and the line said
// last of it.
struct SourceFault {
  Outcome outcome;
  std::string line;
};

// Step 2 and 3 for each source, in order (packages/sources/fetchsource.hpp),
// each command run with extras: nothing when every source arrived and is
// good; otherwise the first fault. One build at a time, the lines said go
// to the console; beside others into the log, and those of a source that
// failed also to the console, together.
std::optional<SourceFault> fetch_sources(const PackageRun &run, const std::string &PATH,
                                         const std::vector<Source> &sources,
                                         const runtime::CommandExtras &extras, BuildSlot &slot) {
  SourcePlaces places{source_cache(run), run.settings.sources.SOURCE_ARCHIVE};
  std::vector<std::string> said;  // of the source at hand
  SourceSteps steps{
      [&](const std::string &command_line) {
        int status = run_command(command_line, extras);
        slot.interrupted = slot.interrupted || runtime::command_interrupted(status);
        return status;
      },
      [&](const std::string &line) {
        said.push_back(line);
        if (!slot.beside_others)
          console_line(line);
        else if (extras.log != nullptr)
          extras.log->write(line + "\n");
      },
      nullptr};
  std::optional<SourceFault> fault;
  for (const Source &source : sources) {
    said.clear();
    SourceResult result = fetch_source(places, steps, source, PATH);
    if (result == SourceResult::arrived || result == SourceResult::already_cached)
      continue;
    if (slot.beside_others) {
      runtime::ConsoleTurn turn;  // the lines of one source together
      for (const std::string &line : said)
        console_line(line);
    }
    Outcome outcome =
        result == SourceResult::failed_download ? Outcome::failed_download : Outcome::failed_checksum;
    if (!fault)
      fault = SourceFault{outcome, said.empty() ? std::string() : said.back()};
  }
  return fault;
}

void remove_archives(const std::string &PATH, const std::vector<Source> &sources) {
  for (const Source &source : sources) {
    if (is_plain_file(PATH + source.TARBALL))
      (void)run_command("rm -fr " + shell_word(PATH + source.TARBALL) + std::string(quietly));
  }
}

// Moves the installed package files into the package repository of the
// run, when there is one, with what the recipe says of them.
void keep_in_repository(const PackageRun &run, const BuildRecipe &recipe, const std::string &info,
                        const std::string &home, const std::vector<std::string> &written) {
  if (!run.repository || !run.repository->enabled())
    return;
  std::vector<std::string> required;
  for (std::string &name : split_blanks(read_assignments(info)["REQUIRES"])) {
    if (name != "%README%")
      required.push_back(std::move(name));
  }
  for (const std::string &file : written)
    run.repository->add(
        BuiltPackage{home + "/" + file, recipe.NAME, recipe.CATEGORY, required, recipe.options});
}

// Beside others, the installs held and the console to itself while it
// lives, so that the output comes out whole and one package at a time is
// installed (and kept); one after another, nothing.
struct InstallTurn {
  explicit InstallTurn(const BuildSlot &slot) {
    if (slot.beside_others) {
      one_at_a_time = std::unique_lock<std::mutex>(*slot.installs);
      turn.emplace();
    }
  }
  std::unique_lock<std::mutex> one_at_a_time;
  std::optional<runtime::ConsoleTurn> turn;
};

// Installs the package files at paths with upgradepkg; says "Install of
// NAME failed." when that fails. Whether it went well.
bool upgrade_with(const std::vector<std::string> &paths, const std::string &NAME,
                  BuildSlot &slot) {
  std::string command(INSTALLBIN);
  for (std::size_t i = 0; i < paths.size(); ++i)
    command += (i == 0 ? "" : " ") + shell_word(paths[i]);
  int status = run_command(command);
  slot.interrupted = slot.interrupted || runtime::command_interrupted(status);
  if (!runtime::command_succeeded(status)) {
    console_line("Install of " + NAME + " failed.");
    return false;
  }
  return true;
}

// Installs the package files of recipe that the build wrote into the home
// directory, then keeps them in the package repository of the run, in an
// install turn. Nothing when that went well, the fault when there is none
// or the install fails.
std::optional<Outcome> install_written(const PackageRun &run, const BuildRecipe &recipe,
                                       const std::string &info, const std::string &home,
                                       const PackageFiles &before, BuildSlot &slot) {
  std::vector<std::string> written = written_since(before, package_files(home, recipe.NAME));
  if (written.empty()) {
    console_line("No package file from the build of " + recipe.NAME + ".");
    return Outcome::failed_build;
  }
  std::vector<std::string> paths;
  for (const std::string &file : written)
    paths.push_back(home + "/" + file);
  InstallTurn turn(slot);
  if (!upgrade_with(paths, recipe.NAME, slot))
    return Outcome::failed_install;
  keep_in_repository(run, recipe, info, home, written);
  return std::nullopt;
}

// The package recipe's build would make on the machine ARCH, by its .info
// (info) and its SlackBuild.
WantedPackage wanted_package(const BuildRecipe &recipe, const std::string &info,
                             const std::string &ARCH) {
  std::optional<std::string> script =
      runtime::read_plain_file(recipe.PATH + recipe.NAME + ".SlackBuild");
  return WantedPackage{recipe.NAME,
                       recipe.CATEGORY,
                       read_assignments(info)["VERSION"],
                       script ? slackbuild_build_number(*script) : std::nullopt,
                       ARCH,
                       recipe.options};
}

// The package of recipe taken from the package repository of the run and
// installed as a built one, in place of the download, the build and the
// clean-up: "Installing FILE from the package repository." How it ended;
// nothing when it is to be built (said why).
std::optional<Outcome> install_served(const PackageRun &run, const BuildRecipe &recipe,
                                      const std::string &info, const std::string &ARCH,
                                      BuildSlot &slot) {
  if (!run.server || !run.server->enabled())
    return std::nullopt;
  ServedPackage served = run.server->fetch(wanted_package(recipe, info, ARCH));
  slot.interrupted = slot.interrupted || served.interrupted;
  if (served.path.empty()) {
    console_line(served.fault);
    return served.interrupted ? std::optional<Outcome>(Outcome::failed_download) : std::nullopt;
  }
  InstallTurn turn(slot);
  console_line("Installing " + served.FILE + " from the package repository.");
  if (!upgrade_with({served.path}, recipe.NAME, slot))
    return Outcome::failed_install;
  return Outcome::installed_from_repository;
}

// What a build is given: the options and the variables pkgkiln sets, and
// those as its log shows them.
struct BuildVariables {
  std::vector<std::string> environment;  // for the build's extras
  std::vector<std::string> set;          // what pkgkiln set: TAG=sb TMP=... OUTPUT=...
};

BuildVariables build_variables(const PackageRun &run, const BuildRecipe &recipe,
                               const BuildSlot &slot, const std::string &home) {
  BuildVariables variables{recipe.options, {"TAG=sb", "TMP=" + slot.TEMPDIR, "OUTPUT=" + home}};
  if (!run.settings.JOBS.empty() && std::getenv("MAKEFLAGS") == nullptr &&
      !sets_variable(recipe.options, "MAKEFLAGS")) {
    std::string MAKEFLAGS = "MAKEFLAGS=-j" + run.settings.JOBS;
    variables.environment.push_back(MAKEFLAGS);
    variables.set.push_back(MAKEFLAGS);
  }
  return variables;
}

// The log of the build of recipe, when there is a LOG_DIR.
void open_log(const PackageRun &run, const BuildRecipe &recipe, const std::string &VERSION,
              const BuildVariables &variables, std::optional<BuildLog> &log) {
  if (!run.settings.LOG_DIR.empty())
    log.emplace(run.settings.LOG_DIR,
                LogHeading{recipe.NAME, recipe.CATEGORY, VERSION, recipe.options, variables.set});
}

// Writes text into log, when it is open and text is not empty.
void write_log(std::optional<BuildLog> &log, const std::string &text) {
  if (log && log->file() != nullptr && !text.empty())
    log->file()->write(text);
}

// What the downloads ahead of the package did, as its log shows it.
std::string ahead_text(const AheadReport &ahead) {
  if (ahead.log.empty())
    return {};
  return "Downloaded ahead of the build:\n" + ahead.log + (ahead.log.ends_with('\n') ? "\n" : "\n\n");
}

// The extras of a command of the build: its output logged into log, and
// beside others into log only (into nowhere when log could not be had).
runtime::CommandExtras logged(std::vector<std::string> environment, std::optional<BuildLog> &log,
                              runtime::LogFile &nowhere, const BuildSlot &slot) {
  runtime::LogFile *file = log ? log->file() : nullptr;
  if (slot.beside_others && file == nullptr)
    file = &nowhere;  // never opened: what it is given goes nowhere
  return runtime::CommandExtras{std::move(environment), file, slot.beside_others};
}

// The build of recipe, logged into log; nothing when it built.
std::optional<Outcome> build(const PackageRun &run, const BuildRecipe &recipe,
                             const std::string &SBCMD, const std::string &home,
                             const BuildVariables &variables, std::optional<BuildLog> &log,
                             BuildSlot &slot) {
  runtime::LogFile nowhere;
  runtime::CommandExtras extras = logged(variables.environment, log, nowhere, slot);
  BuildResult result;
  {
    std::optional<runtime::ThreadPriority> priority;
    if (run.settings.NICE > 0)
      priority.emplace(run.settings.NICE, run.settings.NICE >= idle_io_niceness);
    BuildPlaces places{run.ROOTDIR, slot.TEMPDIR, home, recipe.PATH, run.settings.build_limits};
    result = run_build(SBCMD, recipe.NAME, places, extras);
  }
  slot.interrupted = slot.interrupted || (result.ran && runtime::command_interrupted(result.status));
  if (log && !log->finish(result))
    log.reset();  // said so; no log to point to
  if (result.built())
    return std::nullopt;
  return Outcome::failed_build;
}

// The users and groups recipe needs, said and asked for as BUILDPKG says;
// true when they are to be made.
bool ask_for_accounts(const PackageRun &run, const std::vector<AccountCommand> &missing,
                      const std::string &NAME) {
  if (missing.empty())
    return false;
  say_needed(NAME, missing);
  if (run.FORCE) {
    console_line(not_created);
    return false;
  }
  return runtime::console_yes(create_question);
}

}  // namespace

Outcome BUILDPKG(const PackageRun &run, const BuildRecipe &recipe) {
  BuildSlot slot{run.TEMPDIR};
  return BUILDPKG(run, recipe, slot);
}

Outcome BUILDPKG(const PackageRun &run, const BuildRecipe &recipe, BuildSlot &slot) {
  const std::string &PATH = recipe.PATH;
  const std::string &NAME = recipe.NAME;
  std::string SB = PATH + NAME + ".SlackBuild";
  std::string SBCMD = "cd " + shell_word(PATH) + " && TAG=sb TMP=" + shell_word(slot.TEMPDIR) +
                      " OUTPUT=" + "~ " + shell_word(SB);
  std::vector<AccountCommand> accounts;
  bool make = false;
  if (!slot.beside_others) {
    show_readme(PATH);
    if (!run.accounts.asked) {
      accounts = missing_accounts(recipe_account_commands(PATH, NAME));
      make = ask_for_accounts(run, accounts, NAME);
    }
  }
  if (!confirmed(NAME, run.FORCE))
    return Outcome::passed_over;
  if (run.accounts.refused.contains(NAME))
    return Outcome::refused;
  std::set<std::string> failed_accounts;
  if (make && !make_accounts(accounts, failed_accounts))
    return Outcome::refused;

  std::string ARCH = machine_name();
  std::string info = runtime::read_whole_file(PATH + NAME + ".info");
  if (std::optional<Outcome> served = install_served(run, recipe, info, ARCH, slot))
    return *served;
  PackageSources sources = sources_of(NAME, info, ARCH);
  if (!sources.refusal.empty()) {
    console_line(sources.refusal);
    return Outcome::refused;
  }

  // OUTPUT=~ is the home directory as the shell's tilde gives it: HOME.
  const char *home_variable = std::getenv("HOME");
  std::string home = home_variable == nullptr ? std::string() : std::string(home_variable);
  std::string VERSION = read_assignments(info)["VERSION"];
  BuildVariables variables = build_variables(run, recipe, slot, home);
  std::optional<BuildLog> log;
  runtime::LogFile nowhere;
  if (slot.beside_others) {
    open_log(run, recipe, VERSION, variables, log);
    write_log(log, slot.readme);
  }
  // Only its own sources are waited for; they are in the cache now, or
  // are downloaded below as any other.
  AheadReport ahead;
  if (run.ahead)
    ahead = run.ahead->wait_for(NAME);
  if (slot.beside_others)
    write_log(log, ahead_text(ahead));
  std::optional<SourceFault> source_fault;
  if (ahead.ended) {
    // A stop ended them: nothing more is downloaded for it.
    slot.interrupted = true;
    source_fault = SourceFault{Outcome::failed_download,
                               "Its downloads ahead were ended before its sources arrived."};
  } else {
    source_fault =
        fetch_sources(run, PATH, sources.sources, logged({}, log, nowhere, slot), slot);
  }
  PackageFiles before;
  std::optional<Outcome> fault;
  if (source_fault) {
    fault = source_fault->outcome;
    if (log && !log->finish(BuildResult{false, -1, source_fault->line}))
      log.reset();
  } else {
    (void)run_command("chmod +x " + shell_word(SB));
    before = package_files(home, NAME);
    if (!slot.beside_others) {
      open_log(run, recipe, VERSION, variables, log);
      write_log(log, ahead_text(ahead));
    }
    fault = build(run, recipe, SBCMD, home, variables, log, slot);
  }
  (void)run_command("rm -fr " + shell_word(slot.TEMPDIR) + std::string(quietly));
  remove_archives(PATH, sources.sources);
  if (!fault)
    fault = install_written(run, recipe, info, home, before, slot);
  if (fault && log && slot.beside_others)
    slot.log = log->path();
  else if (fault == Outcome::failed_build && log)
    runtime::console_error_line("Build log: " + log->path());
  return fault.value_or(Outcome::installed);
}

}  // namespace packages
