// The run lock: one pkgkiln run at a time changes a work directory.
//
// The lock is an exclusive flock(2) on the file "run.lock" in the work
// directory, taken without waiting. It is held until the process ends, on
// every path (the I/O failure report included), and the descriptor is not
// passed on to the commands the run starts, so nothing they leave running
// keeps it.
#pragma once

#include <string>

namespace runtime {

// Takes the lock of ROOTDIR; false when another process holds it. A lock
// file that cannot be opened ends the program through the I/O failure
// report.
bool take_run_lock(const std::string &ROOTDIR);

}  // namespace runtime
