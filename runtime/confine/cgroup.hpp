// The cgroup of one confined build: a child of the program's own cgroup in
// the system's cgroup v2 hierarchy (at /sys/fs/cgroup, or at
// /sys/fs/cgroup/unified beside v1 ones), with pids.max and, for a memory
// limit, memory.max; removed again when the object goes, after the build's
// processes have ended. Where there is no such hierarchy, or the pids
// controller (or memory, for a memory limit) is not enabled for children of
// the program's cgroup, there is none, and nothing is said: the build's
// other limits still hold. The system's cgroup setup is never changed.
//
// Each build makes its own, named after the program's process and thread,
// so several threads may have one each at once.
#pragma once

#include <string>

#include "runtime/confine/confine.hpp"

namespace runtime {

class BuildCgroup {
public:
  explicit BuildCgroup(const BuildLimits &limits);
  ~BuildCgroup();
  BuildCgroup(const BuildCgroup &) = delete;
  BuildCgroup &operator=(const BuildCgroup &) = delete;

  // Its cgroup.procs, open for writing: the init writes "0" into it to
  // enter the cgroup first thing; -1 when there is no cgroup.
  int procs() const { return procs_; }
  // Its directory; empty when there is none.
  const std::string &path() const { return path_; }

private:
  std::string path_;
  int procs_ = -1;
};

}  // namespace runtime
