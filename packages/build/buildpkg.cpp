#include "packages/build/buildpkg.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "packages/branch/info.hpp"
#include "packages/branch/readme.hpp"
#include "packages/branch/recipefiles.hpp"
#include "packages/build/buildlog.hpp"
#include "packages/build/buildstep.hpp"
#include "packages/build/options.hpp"
#include "packages/build/pkgfiles.hpp"
#include "packages/trust/checksum.hpp"
#include "runtime/console.hpp"
#include "runtime/linereader.hpp"
#include "runtime/shell.hpp"
#include "runtime/text.hpp"

namespace packages {

namespace {

constexpr std::string_view WGETBIN = "wget -nc ";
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

// The archive's file name in URL: the part after its last "/"; empty when
// the address may not be downloaded (only http, https and ftp addresses, so
// that nothing from the repository can become a wget option, and only a
// file name that stays inside the package directory).
std::string tarball_of(const std::string &URL) {
  bool known_scheme = URL.starts_with("http://") || URL.starts_with("https://") ||
                      URL.starts_with("ftp://");
  if (!known_scheme)
    return {};
  for (unsigned char c : URL) {
    if (c < 0x20 || c == 0x7f)
      return {};  // no address holds control bytes; a NUL would cut the command
  }
  std::string_view TARBALL = archive_name(URL);
  if (TARBALL == "." || TARBALL == "..")
    return {};
  return std::string(TARBALL);
}

bool is_nonempty_file(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Nothing when every archive arrived and its MD5 is the one the .info
// gives for it; otherwise the first fault.
std::optional<Outcome> verify_archives(const std::string &PATH,
                                       const std::vector<std::string> &tarballs,
                                       const std::vector<std::string> &md5sums) {
  std::optional<Outcome> fault;
  auto failed = [&fault](Outcome outcome) { fault = fault.value_or(outcome); };
  for (std::size_t i = 0; i < tarballs.size(); ++i) {
    const std::string &TARBALL = tarballs[i];
    std::optional<std::string> md5;
    if (is_nonempty_file(PATH + TARBALL))
      md5 = file_md5(PATH + TARBALL);
    if (!md5) {
      console_line("Download of " + TARBALL + " failed.");
      failed(Outcome::failed_download);
    } else if (i >= md5sums.size()) {
      console_line("No checksum for " + TARBALL + ".");
      failed(Outcome::failed_checksum);
    } else if (!same_checksum(*md5, md5sums[i])) {
      console_line("Checksum mismatch for " + TARBALL + ".");
      failed(Outcome::failed_checksum);
    }
  }
  return fault;
}

void remove_archives(const std::string &PATH, const std::vector<std::string> &tarballs) {
  for (const std::string &TARBALL : tarballs) {
    if (is_plain_file(PATH + TARBALL))
      (void)run_command("rm -fr " + shell_word(PATH + TARBALL) + std::string(quietly));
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

// The build of recipe, logged into log when there is a LOG_DIR; nothing
// when it built.
std::optional<Outcome> build(const PackageRun &run, const BuildRecipe &recipe,
                             const std::string &VERSION, const std::string &SBCMD,
                             const std::string &home, std::optional<BuildLog> &log) {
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

Outcome BUILDPKG(const PackageRun &run, const BuildRecipe &recipe) {
  const std::string &PATH = recipe.PATH;
  const std::string &NAME = recipe.NAME;
  std::string SB = PATH + NAME + ".SlackBuild";
  std::string SBCMD = "cd " + shell_word(PATH) + " && TAG=sb TMP=" + shell_word(run.TEMPDIR) +
                      " OUTPUT=" + "~ " + shell_word(SB);
  show_readme(PATH);
  if (!confirmed(NAME, run.FORCE))
    return Outcome::passed_over;

  std::string ARCH = machine_name();
  std::string info = runtime::read_whole_file(PATH + NAME + ".info");
  Sources sources = read_sources(info, ARCH);
  if (sources.urls.empty()) {
    console_line("No download for " + NAME + " on " + ARCH + ".");
    return Outcome::refused;
  }
  std::vector<std::string> tarballs;
  for (const std::string &URL : sources.urls) {
    std::string TARBALL = tarball_of(URL);
    if (TARBALL.empty()) {
      console_line(runtime::text_shown("Refusing download address for " + NAME + ": " + URL));
      return Outcome::refused;
    }
    tarballs.push_back(TARBALL);
  }

  for (std::size_t i = 0; i < tarballs.size(); ++i)
    (void)run_command(std::string(WGETBIN) + shell_word(sources.urls[i]) + " -O " +
                      shell_word(PATH + tarballs[i]));
  // OUTPUT=~ is the home directory as the shell's tilde gives it: HOME.
  const char *home_variable = std::getenv("HOME");
  std::string home = home_variable == nullptr ? std::string() : std::string(home_variable);
  PackageFiles before;
  std::optional<BuildLog> log;
  std::optional<Outcome> fault = verify_archives(PATH, tarballs, sources.md5sums);
  if (!fault) {
    (void)run_command("chmod +x " + shell_word(SB));
    before = package_files(home, NAME);
    fault = build(run, recipe, read_assignments(info)["VERSION"], SBCMD, home, log);
  }
  (void)run_command("rm -fr " + shell_word(run.TEMPDIR) + std::string(quietly));
  remove_archives(PATH, tarballs);
  if (!fault)
    fault = install_written(NAME, home, before);
  if (fault == Outcome::failed_build && log)
    runtime::console_error_line("Build log: " + log->path());
  return fault.value_or(Outcome::installed);
}

}  // namespace packages
