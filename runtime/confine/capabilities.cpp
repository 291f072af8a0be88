#include "runtime/confine/capabilities.hpp"

#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/confine/initreport.hpp"

namespace runtime {

namespace {

// What builds use: changing owners, modes and set-id bits of their own
// files, reading and writing whatever their root may (the read-search-only
// capability goes: it opens files by handle, past the mounts), becoming
// another user (install scripts, test suites), setting file capabilities
// (setcap in make install) and chroot (which cannot lead out of the view).
// In the build's user namespace each counts only over what the build's
// own ids own.
constexpr int kept_capabilities[] = {CAP_CHOWN,  CAP_DAC_OVERRIDE, CAP_FOWNER,     CAP_FSETID,
                                     CAP_SETGID, CAP_SETUID,       CAP_SYS_CHROOT, CAP_SETFCAP};

bool is_kept(int capability) {
  for (int kept : kept_capabilities) {
    if (kept == capability)
      return true;
  }
  return false;
}

}  // namespace

void drop_privileges(int report_fd) {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    give_up(report_fd, Call::no_new_privs);
  // The bounding set first: dropping from it needs CAP_SETPCAP, which the
  // capset below takes away. Past the kernel's last capability, EINVAL.
  for (int capability = 0; capability < 64; ++capability) {
    if (is_kept(capability))
      continue;
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
      if (errno == EINVAL)
        break;
      give_up(report_fd, Call::bounding_drop);
    }
  }
  // Kernels before 4.3 have no ambient set, and so nothing in it to clear.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    give_up(report_fd, Call::ambient_clear);
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  for (int kept : kept_capabilities) {
    data[kept / 32].effective |= 1U << (kept % 32);
    data[kept / 32].permitted |= 1U << (kept % 32);
  }
  if (::syscall(SYS_capset, &header, data) != 0)
    give_up(report_fd, Call::capset);
}

int keep_only_kill() {
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  data[CAP_KILL / 32].effective = data[CAP_KILL / 32].permitted = 1U << (CAP_KILL % 32);
  return static_cast<int>(::syscall(SYS_capset, &header, data));
}

}  // namespace runtime
