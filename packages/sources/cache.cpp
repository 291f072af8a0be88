#include "packages/sources/cache.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "packages/trust/checksum.hpp"
#include "runtime/console.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/rootonly.hpp"
#include "runtime/writeall.hpp"

namespace packages {

namespace {

constexpr mode_t directory_mode = 0755;
constexpr mode_t entry_mode = 0644;
constexpr std::string_view partial_stem = ".partial-";
constexpr std::size_t block_size = 65536;

using runtime::Descriptor;

// Makes directory with mode 0755 (the umask does not narrow it) unless it
// is there; 0 or the error number.
int make_directory(const std::string &directory) {
  if (::mkdir(directory.c_str(), directory_mode) != 0)
    return errno == EEXIST ? 0 : errno;
  return ::chmod(directory.c_str(), directory_mode) == 0 ? 0 : errno;
}

// The nearest directory at or above path that is there ("/" at the last).
std::string existing_ancestor(std::string path) {
  struct stat st;
  while (path.size() > 1 && ::stat(path.c_str(), &st) != 0) {
    std::size_t slash = path.rfind('/');
    path.erase(slash == 0 ? 1 : slash);
  }
  return path;
}

// Makes path and every directory above it that is missing; 0 or the error
// number.
int make_directories(const std::string &path) {
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    std::string directory = path.substr(0, slash);
    if (!directory.empty() && directory.back() != '/') {
      if (int error = make_directory(directory); error != 0)
        return error;
    }
    if (slash == std::string::npos)
      return 0;
  }
}

// A file made with mkstemp(3) in directory, under the stem and six random
// characters; the descriptor, and its path in path, or -1 with errno set.
int fresh_file(const std::string &directory, std::string_view stem, std::string &path) {
  std::string pattern = directory + "/" + std::string(stem) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0)
    path = name.data();
  return fd;
}

// The directory part of path: all before its last "/".
std::string directory_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Opens the regular file at path for reading, a link not followed; -1 when
// there is none.
int open_plain(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    (void)::close(fd);  // read nothing through it
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Copies what is left to read of from into to, each block also into
// digest when there is one. 0, or -1 for a read that failed, or the error
// number of a write that failed.
int copy_blocks(int from, int to, Md5Digest *digest) {
  char block[block_size];
  for (;;) {
    ssize_t n = ::read(from, block, sizeof block);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      return 0;
    std::string_view bytes(block, static_cast<std::size_t>(n));
    if (digest != nullptr)
      digest->update(bytes);
    if (int error = runtime::write_all(to, bytes); error != 0)
      return error;
  }
}

void remove_quietly(const std::string &path) {
  // What cannot be removed is a name no source has: never taken for one.
  (void)::unlink(path.c_str());
}

}  // namespace

SourceCache SourceCache::open(const std::string &SOURCE_DIR) {
  auto cannot = [&SOURCE_DIR](int error) {
    runtime::console_line("Cannot make the source cache " + SOURCE_DIR + ": " +
                          std::strerror(error) + ".");
    return SourceCache();
  };
  auto refuse = [&SOURCE_DIR] {
    runtime::console_line("Refusing the source cache " + SOURCE_DIR +
                          ": it may be changed by others than root.");
    return SourceCache();
  };
  int error = 0;
  // Nothing is made in a place that others may change.
  if (!runtime::only_root_may_change_place(existing_ancestor(SOURCE_DIR), error))
    return error != 0 ? cannot(error) : refuse();
  if (int made = make_directories(SOURCE_DIR); made != 0)
    return cannot(made);
  struct stat st;
  if (::stat(SOURCE_DIR.c_str(), &st) != 0)
    return cannot(errno);
  if (!S_ISDIR(st.st_mode))
    return cannot(ENOTDIR);
  if (!runtime::only_root_may_change_place(SOURCE_DIR, error))
    return error != 0 ? cannot(error) : refuse();
  return SourceCache(SOURCE_DIR);
}

std::string SourceCache::entry(const std::string &key, const std::string &TARBALL) const {
  return dir_ + "/" + key + "/" + TARBALL;
}

bool SourceCache::holds(const std::string &key, const std::string &TARBALL) const {
  struct stat st;
  return usable() && ::lstat(entry(key, TARBALL).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SourceCache::entry_is_good(const std::string &key, const std::string &TARBALL) const {
  Descriptor from(open_plain(entry(key, TARBALL)));
  if (from.get() < 0)
    return false;
  std::optional<std::string> md5 = descriptor_md5(from.get());
  return md5 && *md5 == key;
}

bool SourceCache::take(const std::string &key, const std::string &TARBALL,
                       const std::string &path) const {
  std::string temporary;
  if (Descriptor reserved(fresh_file(directory_of(path), ".source-", temporary));
      reserved.get() < 0)
    runtime::io_failure(errno);
  remove_quietly(temporary);  // a free name in the package directory, ours
  // On the cache's own file system the entry itself is linked in: nothing
  // is copied, and its MD5 is taken once, of what the link names.
  if (::link(entry(key, TARBALL).c_str(), temporary.c_str()) == 0) {
    std::optional<std::string> md5;
    if (Descriptor linked(open_plain(temporary)); linked.get() >= 0)
      md5 = descriptor_md5(linked.get());
    if (!md5 || *md5 != key) {
      remove_quietly(temporary);
      return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) == 0)
      return true;
    int error = errno;
    remove_quietly(temporary);
    runtime::io_failure(error);  // a name of ours in the package directory
  }
  // Elsewhere (or where links cannot be made) it is copied.
  Descriptor from(open_plain(entry(key, TARBALL)));
  if (from.get() < 0)
    return false;
  Descriptor to(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       entry_mode));
  if (to.get() < 0)
    runtime::io_failure(errno);
  Md5Digest digest;
  int copied = copy_blocks(from.get(), to.get(), &digest);
  if (copied == 0 && ::fchmod(to.get(), entry_mode) != 0)
    copied = errno;
  if (copied == 0)
    copied = to.close();
  std::optional<std::string> md5 = digest.finish();
  bool good = copied == 0 && md5 && *md5 == key;
  if (good && ::rename(temporary.c_str(), path.c_str()) != 0)
    copied = errno;
  if (good && copied == 0)
    return true;
  remove_quietly(temporary);
  if (copied > 0)
    runtime::io_failure(copied);  // a write of ours into the package directory
  return false;
}

void SourceCache::forget(const std::string &key, const std::string &TARBALL) const {
  remove_quietly(entry(key, TARBALL));
  // Fails while the directory holds anything else: it stays then.
  (void)::rmdir((dir_ + "/" + key).c_str());
}

std::string SourceCache::partial(const std::string &key, int &error) const {
  std::string directory = dir_ + "/" + key;
  if (error = make_directory(directory); error != 0)
    return {};
  std::string path;
  Descriptor reserved(fresh_file(directory, partial_stem, path));
  if (reserved.get() < 0) {
    error = errno;
    return {};
  }
  // The name was free; only root can make one in the cache, and the
  // download (wget -nc) must find none there.
  remove_quietly(path);
  return path;
}

int SourceCache::keep_partial(const std::string &path, const std::string &key,
                              const std::string &TARBALL) const {
  if (::chmod(path.c_str(), entry_mode) != 0)
    return errno;
  return ::rename(path.c_str(), entry(key, TARBALL).c_str()) == 0 ? 0 : errno;
}

int SourceCache::keep_copy(const std::string &path, const std::string &key,
                           const std::string &TARBALL) const {
  std::string directory = dir_ + "/" + key;
  if (int error = make_directory(directory); error != 0)
    return error;
  Descriptor from(open_plain(path));
  if (from.get() < 0)
    return errno;
  std::string temporary;
  Descriptor to(fresh_file(directory, partial_stem, temporary));
  if (to.get() < 0)
    return errno;
  int error = copy_blocks(from.get(), to.get(), nullptr);
  if (error < 0)
    error = EIO;  // the read of the source that was just checked
  // Not flushed to the disk: an entry cut short by a crash fails its
  // check at its next use, and is downloaded again.
  if (error == 0 && ::fchmod(to.get(), entry_mode) != 0)
    error = errno;
  if (error == 0)
    error = to.close();
  if (error == 0 && ::rename(temporary.c_str(), entry(key, TARBALL).c_str()) != 0)
    error = errno;
  if (error != 0)
    remove_quietly(temporary);
  return error;
}

bool SourceCache::is_partial_name(std::string_view name) {
  return name.starts_with(partial_stem);
}

const SourceCache &SharedSourceCache::get() {
  std::call_once(opened_, [this] { cache_ = SourceCache::open(SOURCE_DIR_); });
  return cache_;
}

}  // namespace packages
