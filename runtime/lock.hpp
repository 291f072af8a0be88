// The run lock: one pkgkiln run at a time changes a work directory; and
// the machine lock: one at a time changes the installed packages, whatever
// its work directory.
//
// Each is an exclusive flock(2) taken without waiting and held until the
// process ends, on every path (the I/O failure report included); the
// descriptor is not passed on to the commands the run starts, so nothing
// they leave running keeps it. The run lock is the file "run.lock" in the
// work directory. The machine lock is /run/lock/pkgkiln.lock, or
// /var/lock/pkgkiln.lock where /run/lock is missing: a file root alone can
// open (mode 0600), into which its holder writes its process id. As
// /run/lock may be written by everyone, whatever else stands at that name
// (a file another user made and may hold locked, a symbolic link) is
// removed first and the lock file made anew.
#pragma once

#include <string>

namespace runtime {

// Takes the lock of ROOTDIR; false when another process holds it. A lock
// file that cannot be opened ends the program through the I/O failure
// report.
bool take_run_lock(const std::string &ROOTDIR);

struct MachineLock {
  bool taken = false;
  std::string path;    // the lock file
  std::string holder;  // when another run holds it: its process id, if it wrote one
  int error = 0;       // when the lock file could not be had: why
};

// Takes the machine lock.
MachineLock take_machine_lock();

}  // namespace runtime
