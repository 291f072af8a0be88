// The privileges a confined build keeps: the no-new-privileges flag set,
// and every capability but those builds use dropped from the bounding,
// permitted, effective, inheritable and ambient sets, so that the build
// cannot undo its confinement (remount, load a module, make a device node).
//
// For the confined init, between clone and exec: async-signal-safe calls
// only (libcap may allocate), and a failed step is told through report_fd
// (initreport.hpp), ending the init.
#pragma once

namespace runtime {

void drop_privileges(int report_fd);

// The init, once the build runs: every capability but the one that lets it
// pass signals on to the build's processes; -1 with errno when capset fails.
int keep_only_kill();

}  // namespace runtime
