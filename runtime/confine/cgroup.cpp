#include "runtime/confine/cgroup.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "runtime/linereader.hpp"
#include "runtime/writeall.hpp"

namespace runtime {

namespace {

constexpr long cgroup2_magic = 0x63677270;  // CGROUP2_SUPER_MAGIC

// Where the cgroup v2 hierarchy is mounted; empty when nowhere.
std::string hierarchy() {
  for (const char *place : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
    struct statfs fs;
    if (::statfs(place, &fs) == 0 && fs.f_type == cgroup2_magic)
      return place;
  }
  return {};
}

// The program's own cgroup in the v2 hierarchy, "/..." from its top, as
// /proc/self/cgroup gives it on its "0::" line; empty when it gives none.
std::string own_cgroup() {
  std::optional<std::string> text = read_plain_file("/proc/self/cgroup");
  if (!text)
    return {};
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("0::/"))
      return line.substr(3);
  }
  return {};
}

bool has_word(const std::string &text, const std::string &word) {
  std::istringstream words(text);
  std::string each;
  while (words >> each) {
    if (each == word)
      return true;
  }
  return false;
}

bool write_file(const std::string &path, const std::string &text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool written = write_all(fd, text) == 0;
  // A cgroup file takes the value at the write; close tells nothing more.
  (void)::close(fd);
  return written;
}

// Whether the children of the cgroup at parent have controller: the
// system (or whoever delegated the cgroup) enabled it for them. Enabling it
// here would change the machine's cgroup setup for every process, which
// nobody asked a build for.
bool controller_for_children(const std::string &parent, const std::string &controller) {
  std::optional<std::string> enabled = read_plain_file(parent + "/cgroup.subtree_control");
  return enabled && has_word(*enabled, controller);
}

}  // namespace

BuildCgroup::BuildCgroup(const BuildLimits &limits) {
  std::string top = hierarchy();
  std::string own = own_cgroup();
  if (top.empty() || own.empty())
    return;
  std::string parent = own == "/" ? top : top + own;
  bool limit_memory = !limits.memory.empty();
  if (!controller_for_children(parent, "pids") ||
      (limit_memory && !controller_for_children(parent, "memory")))
    return;
  std::string path = parent + "/pkgkiln-build-" + std::to_string(::getpid()) + "-" +
                     std::to_string(::gettid());
  // One of an earlier process of the same number that was killed: empty by
  // now, as the processes of that build ended with it.
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT)
    return;
  if (::mkdir(path.c_str(), 0755) != 0)
    return;
  bool limited = write_file(path + "/pids.max", std::to_string(limits.processes)) &&
                 (!limit_memory || write_file(path + "/memory.max", limits.memory));
  int procs = limited ? ::open((path + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC) : -1;
  if (procs < 0) {
    (void)::rmdir(path.c_str());  // empty: made here a moment ago
    return;
  }
  path_ = path;
  procs_ = procs;
}

BuildCgroup::~BuildCgroup() {
  if (procs_ < 0)
    return;
  (void)::close(procs_);  // written once by the init; nothing of it is pending
  // The build's processes ended with its init, so the cgroup is empty; a
  // removal that fails all the same leaves an empty cgroup, which limits
  // nothing.
  (void)::rmdir(path_.c_str());
}

}  // namespace runtime
