#include "packages/build/localcopy.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "packages/trust/localrecipe.hpp"
#include "runtime/console.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/writeall.hpp"

namespace packages {

namespace {

// The permission bits a copy keeps: no set-id, no sticky bit.
constexpr mode_t copied_bits = 0777;

// Copies what the open file from holds into the new file path.
void copy_file(int from, const std::string &path, mode_t mode) {
  int to;
  do
    to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  while (to < 0 && errno == EINTR);
  if (to < 0)
    runtime::io_failure(errno);
  char block[65536];
  for (;;) {
    ssize_t n = ::read(from, block, sizeof block);
    if (n == 0)
      break;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      runtime::io_failure(errno);
    if (int error = runtime::write_all(to, std::string_view(block, static_cast<std::size_t>(n))))
      runtime::io_failure(error);
  }
  // The umask narrowed the mode of the file made; it gets it whole.
  if (::fchmod(to, mode) != 0)
    runtime::io_failure(errno);
  // On Linux the descriptor is released even when close is interrupted.
  if (::close(to) != 0 && errno != EINTR)
    runtime::io_failure(errno);
}

void copy_directory(const std::string &path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0)
    runtime::io_failure(errno);
}

}  // namespace

RecipeCopy::RecipeCopy(const std::string &ROOTDIR, const std::string &LOCAL_DIR,
                       const std::string &NAME) {
  work_.emplace(ROOTDIR, "local.", runtime::PrivateDirectory::Guarded::no);
  std::string top = work_->path() + "/" + NAME;
  bool passed = walk_local_recipe(
      LOCAL_DIR, NAME, [&top](const std::string &relative, int fd, const struct stat &st) {
        std::string path = relative.empty() ? top : top + "/" + relative;
        if (S_ISDIR(st.st_mode))
          copy_directory(path, st.st_mode & copied_bits);
        else
          copy_file(fd, path, st.st_mode & copied_bits);
      });
  if (!passed) {
    work_.reset();
    runtime::console_line(local_recipe_refusal(LOCAL_DIR, NAME));
    return;
  }
  PATH_ = top + "/";
}

}  // namespace packages
