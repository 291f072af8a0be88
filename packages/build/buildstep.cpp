#include "packages/build/buildstep.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "packages/build/pkgfiles.hpp"
#include "runtime/confine/confine.hpp"
#include "runtime/console.hpp"
#include "runtime/shell.hpp"

namespace packages {

namespace {

using runtime::console_line;

bool unconfined() {
  const char *value = std::getenv("PKGKILN_UNCONFINED");
  return value != nullptr && std::string(value) == "1";
}

std::string failed_call(const std::string &call, const std::string &path, int error) {
  return call + " " + path + ": " + std::strerror(error);
}

// Makes the directory path with mode 0700; with may_exist, an existing
// directory (a build area left by an interrupted run) will do. The refusal
// reason, or empty.
std::string make_private_directory(const std::string &path, bool may_exist) {
  if (::mkdir(path.c_str(), 0700) == 0)
    return {};
  int error = errno;
  struct stat st;
  if (may_exist && error == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return {};
  return failed_call("mkdir", path, error);
}

// Moves the package files of NAME from the private home into the home
// directory, over older ones of the same name; a file that cannot be moved
// is reported and left for the removal of the build area.
void bring_out_packages(const std::string &NAME, const std::string &from, const std::string &to) {
  for (const auto &[file, stamp] : package_files(from, NAME)) {
    std::string source = from + "/" + file;
    std::string target = to + "/" + file;
    if (::rename(source.c_str(), target.c_str()) == 0)
      continue;
    int error = errno;
    if (error == EXDEV) {
      // The work directory on a file system of its own: copy instead.
      std::error_code copied;
      std::filesystem::copy_file(source, target,
                                 std::filesystem::copy_options::overwrite_existing, copied);
      if (!copied)
        continue;
      error = copied.value();
    }
    console_line("Cannot move " + file + " into " + to + ": " + std::strerror(error) + ".");
  }
}

// The build of NAME confined, into result: its status, or why it could not
// be confined. Once it ran, the package files it wrote are brought out,
// whatever its status.
void confined_build(const std::string &SBCMD, const std::string &NAME, const BuildPlaces &places,
                    const runtime::CommandExtras &extras, BuildResult &result) {
  runtime::Confinement where{places.home, places.TEMPDIR + "/.home", places.ROOTDIR,
                             places.TEMPDIR};
  // The private home starts empty: nothing in it is taken for the build's.
  if (places.home.empty())
    result.refusal = "no home directory to cover (HOME is not set)";
  if (result.refusal.empty())
    result.refusal = make_private_directory(places.TEMPDIR, true);
  if (result.refusal.empty())
    result.refusal = make_private_directory(where.private_home, false);
  if (!result.refusal.empty())
    return;
  runtime::ConfinedRun run = runtime::run_confined(SBCMD, where, extras);
  result.refusal = run.refusal;
  if (!result.refusal.empty())
    return;
  result.ran = true;
  result.status = run.status;
  bring_out_packages(NAME, where.private_home, places.home);
}

}  // namespace

BuildResult run_build(const std::string &SBCMD, const std::string &NAME, const BuildPlaces &places,
                      const runtime::CommandExtras &extras) {
  BuildResult result;
  if (unconfined()) {
    result.ran = true;
    result.status = runtime::run_command(SBCMD, extras);
  } else {
    confined_build(SBCMD, NAME, places, extras, result);
  }
  if (!result.refusal.empty()) {
    result.refusal = "Cannot confine the build of " + NAME + ": " + result.refusal + ".";
    console_line(result.refusal);
  } else if (!result.built()) {
    console_line("Build of " + NAME + " failed.");
  }
  return result;
}

bool run_build(const std::string &SBCMD, const std::string &NAME, const BuildPlaces &places) {
  return run_build(SBCMD, NAME, places, {}).built();
}

}  // namespace packages
