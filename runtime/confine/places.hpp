// The places the confined init works on, by number, so that a failed step
// can name its place in the init's report (runtime/confine/initreport.hpp):
// the system's own ones by name, the ones the caller of run_confined
// names, and the system's devices a build may use.
#pragma once

namespace runtime {

// The system's devices a build may use; a missing one is left out.
inline constexpr const char *build_devices[] = {"/dev/null", "/dev/zero", "/dev/full",
                                                "/dev/random", "/dev/urandom"};
inline constexpr int build_device_count = sizeof build_devices / sizeof build_devices[0];

// The places of the init's steps: none, the system's own ones, the ones
// the caller names (home to recipe), and the build devices.
enum class Place : int {
  none,
  root,
  tmp,
  var_tmp,
  run,
  var_run,
  dev,
  dev_shm,
  dev_pts,
  dev_ptmx,
  dev_fd,
  dev_stdin,
  dev_stdout,
  dev_stderr,
  proc,
  mountinfo,
  loopback,
  uid_map,
  gid_map,
  cgroup,
  home,
  private_home,
  work_directory,
  build_area,
  recipe,
  device,  // the first of the build devices
  count = device + build_device_count
};

// The path of one of the system's own places or of a build device;
// nullptr for the cgroup and the caller's places, the program's to name.
const char *fixed_place(Place place);

// The build device i as a place.
inline Place device_place(int i) { return static_cast<Place>(static_cast<int>(Place::device) + i); }

}  // namespace runtime
