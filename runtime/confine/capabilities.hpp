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

}  // namespace runtime
