#include "cli/commands.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/deps.hpp"
#include "cli/discovery.hpp"
#include "cli/options.hpp"
#include "cli/release.hpp"
#include "cli/remove.hpp"
#include "cli/repository.hpp"
#include "cli/settings.hpp"
#include "cli/sources.hpp"
#include "cli/sync.hpp"
#include "cli/trustanchor.hpp"
#include "cli/upgrade.hpp"
#include "packages/build/findpkg.hpp"
#include "runtime/console.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/lock.hpp"
#include "runtime/text.hpp"

namespace cli {

namespace {

constexpr std::string_view RELEASE = PKGKILN_RELEASE;
constexpr std::string_view PACKAGE_DB = PKGKILN_PACKAGE_DB;
constexpr const char *release_file = "/etc/slackware-version";
constexpr const char *settings_file = PKGKILN_CONFIG;

// The commands of the usage text, then those beyond it.
constexpr std::string_view command_words[] = {"help",    "find",          "sync",
                                              "install", "force-install", "version",
                                              "deps",    "deps-install",  "outdated",
                                              "upgrade", "options",       "search",
                                              "info",    "required-by",   "remove",
                                              "rebuild-dependents", "fetch", "clean-sources",
                                              "repository"};

// The value of an environment variable; empty when unset.
std::string environment(const char *name) {
  const char *value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Root by both the USER variable and the effective user id: USER alone can
// be set by anyone.
bool is_superuser() {
  return runtime::text_cut(environment("USER")) == "root" && ::geteuid() == 0;
}

bool is_command_word(std::string_view word) {
  for (std::string_view command : command_words) {
    if (word == command)
      return true;
  }
  return false;
}

void print_usage() {
  runtime::console_line("Usage:");
  runtime::console_line("     pkgkiln sync");
  runtime::console_line("     pkgkiln {find|install|force-install} PACKAGE");
  runtime::console_line("     pkgkiln help");
  runtime::console_line("     pkgkiln version");
}

RunValues derive_paths(std::string V) {
  RunValues run;
  run.V = std::move(V);
  run.HOME = environment("HOME");
  run.ROOTDIR = run.HOME + "/.pkgkiln";
  // arc4random is seeded from the kernel anew in every process.
  run.TEMPDIR = run.ROOTDIR + "/" + std::to_string(arc4random_uniform(1000000));
  return run;
}

void print_banner(const RunValues &run) {
  runtime::console_line("PkgKiln " + std::string(RELEASE) + " (Slackware Linux " + run.V + ")");
  runtime::console_line();
}

// Creates the work directory, one level only, unless a directory (or a link
// to one) is there already.
void make_work_directory(const std::string &ROOTDIR) {
  struct stat st;
  if (::stat(ROOTDIR.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return;
  if (::mkdir(ROOTDIR.c_str(), 0777) != 0)
    runtime::io_failure(errno);
}

// Takes the run lock for a command that changes the work directory; says so
// when another run holds it.
bool lock_run(const RunValues &run) {
  if (runtime::take_run_lock(run.ROOTDIR))
    return true;
  runtime::console_line("Another pkgkiln run is using " + run.ROOTDIR + ".");
  return false;
}

// Takes the machine lock for a command that changes the installed
// packages; says so when another run holds it, or it cannot be had.
bool lock_machine() {
  runtime::MachineLock lock = runtime::take_machine_lock();
  if (lock.taken)
    return true;
  if (lock.error != 0)
    runtime::console_line("Cannot take the machine lock " + lock.path + ": " +
                          std::strerror(lock.error) + ".");
  else
    runtime::console_line("Another pkgkiln run is changing the installed packages (process " +
                          (lock.holder.empty() ? std::string("unknown") : lock.holder) + ").");
  return false;
}

// search with the words of its arguments (each cut as PKG is; empty ones
// are no word); nothing but the banner without a word. The exit status.
int dispatch_search(const std::vector<std::string> &args, const RunValues &run) {
  std::vector<std::string> words;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!args[i].empty())
      words.push_back(runtime::text_cut(args[i]));
  }
  return words.empty() ? 0 : search_command(run, words);
}

// The package commands; the exit status.
int dispatch_package_command(const std::string &command, const std::vector<std::string> &args,
                             const RunValues &run) {
  if (args.size() < 2 || args[1].empty())
    return 0;
  std::string PKG = runtime::text_cut(args[1]);
  if (command == "deps")
    return deps_command(run, std::string(PACKAGE_DB), PKG, false);
  if (command == "info")
    return info_command(run, std::string(PACKAGE_DB), PKG);
  if (command == "required-by")
    return required_by_command(run, std::string(PACKAGE_DB), PKG);
  if (command == "find") {
    runtime::console_line("Search results for \"" + PKG + "\":");
    packages::PackageRun find_run = package_run(run, false);
    packages::FINDPKG(find_run, PKG, false);
    return 0;
  }
  // fetch changes only the source cache: the run lock alone.
  if (command == "fetch")
    return lock_run(run) ? fetch_command(run, std::string(PACKAGE_DB), PKG) : 1;
  // Every command from here on changes the installed packages.
  if (!lock_run(run) || !lock_machine())
    return 1;
  if (command == "deps-install")
    return deps_command(run, std::string(PACKAGE_DB), PKG, true);
  if (command == "remove")
    return remove_command(run, std::string(PACKAGE_DB), PKG);
  if (command == "rebuild-dependents")
    return rebuild_dependents_command(run, std::string(PACKAGE_DB), PKG);
  packages::PackageRun build_run = package_run(run, command == "force-install");
  return packages::FINDPKG(build_run, PKG, true) ? 0 : 1;
}

}  // namespace

packages::PackageRun package_run(const RunValues &run, bool FORCE) {
  packages::PackageRun build_run{run.ROOTDIR, run.V, run.TEMPDIR, FORCE,
                                 std::string(key_fingerprint)};
  packages::BuildSettings &settings = build_run.settings;
  settings.LOCAL_DIR = run.settings.LOCAL_DIR;
  settings.OPTIONS_DIR = run.settings.OPTIONS_DIR;
  settings.LOG_DIR = run.settings.LOG_DIR;
  settings.JOBS = run.settings.JOBS;
  settings.build_limits = run.settings.build_limits;
  settings.BUILD_JOBS = run.settings.BUILD_JOBS;
  settings.KEEP_GOING = run.settings.KEEP_GOING;
  settings.NICE = run.settings.NICE;
  settings.REPOSITORY_DIR = run.settings.REPOSITORY_DIR;
  settings.SIGNING_HOME = run.settings.SIGNING_HOME;
  settings.sources = run.settings.sources;
  build_run.repository = std::make_shared<packages::PackageRepository>(
      packages::RepositoryPlaces{settings.REPOSITORY_DIR, settings.SIGNING_HOME, run.ROOTDIR});
  build_run.cache = std::make_shared<packages::SharedSourceCache>(settings.sources.SOURCE_DIR);
  build_run.server = std::make_shared<const packages::PackageServer>(server_places(run));
  return build_run;
}

packages::ServerPlaces server_places(const RunValues &run) {
  return packages::ServerPlaces{run.settings.PACKAGES_URL, run.settings.PACKAGES_KEY, run.ROOTDIR};
}

int run_pkgkiln(const std::vector<std::string> &args) {
  std::string V = select_release(read_release_line(release_file));
  if (V.empty()) {
    runtime::console_line("Unknown Slackware version. Bye!");
    return 0;
  }
  if (!is_superuser()) {
    runtime::console_line("Try as root!");
    return 0;
  }
  std::string command = args.empty() ? std::string() : args[0];
  if (!is_command_word(command) || command == "help") {
    print_usage();
    return 0;
  }
  if (command == "version") {
    runtime::console_line(RELEASE);
    return 0;
  }
  RunValues run = derive_paths(V);
  print_banner(run);
  std::optional<Settings> settings = read_settings(settings_file);
  if (!settings)
    return 1;
  run.settings = std::move(*settings);
  make_work_directory(run.ROOTDIR);
  if (command == "sync") {
    if (!lock_run(run))
      return 1;
    return sync_branch(run) ? 0 : 1;
  }
  if (command == "outdated")
    return outdated_command(run, std::string(PACKAGE_DB));
  if (command == "upgrade")
    return lock_run(run) && lock_machine() ? upgrade_command(run, std::string(PACKAGE_DB)) : 1;
  if (command == "options")
    return options_command(run, args);
  if (command == "clean-sources")
    return lock_run(run) ? clean_sources_command(run) : 1;
  if (command == "repository")
    return lock_run(run) ? repository_command(run, settings_file) : 1;
  if (command == "search")
    return dispatch_search(args, run);
  return dispatch_package_command(command, args, run);
}

}  // namespace cli
