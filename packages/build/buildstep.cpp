#include "packages/build/buildstep.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "packages/build/pkgfiles.hpp"
#include "runtime/confine/confine.hpp"
#include "runtime/console.hpp"
#include "runtime/shell.hpp"
#include "runtime/writeall.hpp"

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

// Gives the build's root (first_id) the directory path it is to own, made
// here; the refusal reason, or empty.
std::string give_to_build(const std::string &path, unsigned first_id) {
  if (::chown(path.c_str(), first_id, first_id) == 0)
    return {};
  return failed_call("chown", path, errno);
}

// The recipe directory's files, readable by the build's root whatever the
// umask they were made with: read for all, and search and execute for all
// where the owner has them. The work directory keeps them from local
// users; the view shows them read-only. Links are left as they are.
int open_to_build(const char *path, const struct stat *st, int type, struct FTW *) {
  if (type == FTW_SL)
    return 0;
  mode_t mode = st->st_mode & 07777;
  mode_t wanted = mode | S_IRUSR | S_IRGRP | S_IROTH;
  if (type == FTW_D || (mode & S_IXUSR) != 0)
    wanted |= S_IXUSR | S_IXGRP | S_IXOTH;
  if (wanted == mode || ::chmod(path, wanted) == 0)
    return 0;
  return errno;
}

std::string open_recipe_to_build(const std::string &PATH) {
  errno = 0;
  int error = ::nftw(PATH.c_str(), open_to_build, 16, FTW_PHYS);
  if (error == 0)
    return {};
  return failed_call("chmod", PATH, error > 0 ? error : errno);
}

// Copies the open file from into a new file at target, for a home
// directory on another file system; 0 or the error number.
int copy_into(int from, const std::string &target) {
  int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (to < 0)
    return errno;
  char block[65536];
  int error = 0;
  for (;;) {
    ssize_t n = ::read(from, block, sizeof block);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    if ((error = runtime::write_all(to, std::string_view(block, static_cast<std::size_t>(n)))) != 0)
      break;
  }
  if (::close(to) != 0 && error == 0 && errno != EINTR)
    error = errno;
  return error;
}

// Moves one package file from the private home, open as from, into the
// home directory to: root's, mode rw-r--r-- at most; 0 or the error number.
int bring_out(int from, const std::string &file, const std::string &to) {
  int fd = ::openat(from, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;  // replaced since it was listed: no package file
  else if (::fchown(fd, 0, 0) != 0 || ::fchmod(fd, st.st_mode & 0644) != 0)
    error = errno;
  std::string target = to + "/" + file;
  if (error == 0 && ::renameat(from, file.c_str(), AT_FDCWD, target.c_str()) != 0) {
    error = errno;
    // The work directory on a file system of its own: copy instead.
    if (error == EXDEV)
      error = copy_into(fd, target);
  }
  (void)::close(fd);  // read only
  return error;
}

// Moves the package files of NAME from the private home, open as from,
// into the home directory, over older ones of the same name; a file that
// cannot be moved is reported and left for the removal of the build area.
void bring_out_packages(const std::string &NAME, int from, const std::string &to) {
  for (const auto &[file, stamp] : package_files(from, NAME)) {
    if (int error = bring_out(from, file, to); error != 0)
      console_line("Cannot move " + file + " into " + to + ": " + std::strerror(error) + ".");
  }
}

// The build of NAME confined, into result: its status, or why it could not
// be confined. Once it ran, the package files it wrote are brought out,
// whatever its status.
void confined_build(const std::string &SBCMD, const std::string &NAME, const BuildPlaces &places,
                    const runtime::CommandExtras &extras, BuildResult &result) {
  runtime::Confinement where{places.home,    places.TEMPDIR + "/.home", places.ROOTDIR,
                             places.TEMPDIR, places.PATH,               places.limits};
  unsigned first_id = places.limits.first_id;
  // The private home starts empty: nothing in it is taken for the build's.
  if (places.home.empty())
    result.refusal = "no home directory to cover (HOME is not set)";
  if (result.refusal.empty())
    result.refusal = make_private_directory(places.TEMPDIR, true);
  if (result.refusal.empty())
    result.refusal = make_private_directory(where.private_home, false);
  if (result.refusal.empty())
    result.refusal = give_to_build(places.TEMPDIR, first_id);
  if (result.refusal.empty())
    result.refusal = give_to_build(where.private_home, first_id);
  if (result.refusal.empty())
    result.refusal = open_recipe_to_build(places.PATH);
  if (!result.refusal.empty())
    return;
  // The build owns its build area and may put anything in the place of its
  // home: what it wrote is read through the directory as it is now.
  int home = ::open(where.private_home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (home < 0) {
    result.refusal = failed_call("open", where.private_home, errno);
    return;
  }
  runtime::ConfinedRun run = runtime::run_confined(SBCMD, where, extras);
  result.refusal = run.refusal;
  if (result.refusal.empty()) {
    result.ran = true;
    result.status = run.status;
    bring_out_packages(NAME, home, places.home);
  }
  (void)::close(home);  // a directory read only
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
