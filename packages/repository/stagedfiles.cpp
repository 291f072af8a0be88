#include "packages/repository/stagedfiles.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/console.hpp"
#include "runtime/writeall.hpp"

namespace packages {

namespace {

// The hidden temporary name pattern beside path: DIR/.NAME.XXXXXX.
std::vector<char> pattern_beside(const std::string &path) {
  std::size_t slash = path.rfind('/');
  std::string pattern = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return name;
}

// Closes fd, keeping errno of a failure before.
void close_keeping_errno(int fd) {
  int error = errno;
  (void)::close(fd);  // the failure that counts is in errno already
  errno = error;
}

// Copies the file at source into fd; false with errno set.
bool copy_into(int fd, const std::string &source) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0)
    return false;
  char block[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      close_keeping_errno(in);
      return n == 0;
    }
    int error = runtime::write_all(fd, std::string_view(block, static_cast<std::size_t>(n)));
    if (error != 0) {
      (void)::close(in);  // opened for reading only
      errno = error;
      return false;
    }
  }
}

// Mode 0644, flushed, closed; false with errno set.
bool finish(int fd) {
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
    close_keeping_errno(fd);
    return false;
  }
  return ::close(fd) == 0 || errno == EINTR;  // on Linux the descriptor is gone even then
}

}  // namespace

StagedFiles::StagedFiles(std::string interrupted) : interrupted_(std::move(interrupted)) {
  guard_.guard([this] {
    bool was_done = done_;
    remove_staged();
    int signal = runtime::noted_ending_signal();
    if (!was_done && signal != 0)
      runtime::console_line(interrupted_ + ::strsignal(signal));
  });
}

StagedFiles::~StagedFiles() { remove_staged(); }

void StagedFiles::remove_staged() {
  if (done_)
    return;
  done_ = true;
  for (const auto &[temporary, place] : staged_)
    (void)::unlink(temporary.c_str());  // put in place already, or made here: nothing lost
}

std::optional<std::string> StagedFiles::stage(const std::string &path, std::string_view content) {
  std::vector<char> name = pattern_beside(path);
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  staged_.emplace_back(name.data(), path);
  int error = runtime::write_all(fd, content);
  if (error != 0) {
    close_keeping_errno(fd);
    errno = error;
    return std::nullopt;
  }
  if (!finish(fd))
    return std::nullopt;
  return staged_.back().first;
}

std::optional<std::string> StagedFiles::stage_copy(const std::string &path,
                                                   const std::string &source) {
  std::vector<char> name = pattern_beside(path);
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  staged_.emplace_back(name.data(), path);
  (void)::close(fd);  // an empty file, only to have the name
  if (::unlink(name.data()) != 0)
    return std::nullopt;
  if (::link(source.c_str(), name.data()) == 0) {
    if (::chmod(name.data(), 0644) != 0)
      return std::nullopt;
    return staged_.back().first;
  }
  if (errno != EXDEV && errno != EPERM && errno != EMLINK)
    return std::nullopt;
  // Another file system (or one without links): a copy under the same name.
  fd = ::open(name.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return std::nullopt;
  if (!copy_into(fd, source)) {
    close_keeping_errno(fd);
    return std::nullopt;
  }
  if (!finish(fd))
    return std::nullopt;
  return staged_.back().first;
}

bool StagedFiles::commit() {
  for (const auto &[temporary, place] : staged_) {
    if (::rename(temporary.c_str(), place.c_str()) != 0)
      return false;
  }
  done_ = true;
  return true;
}

}  // namespace packages
