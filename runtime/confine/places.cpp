/*
 * Turns a place number into its path by indexing one of two tables, the fixed names below
 * Place::cgroup and the build devices from Place::device on.
 */
#include "runtime/confine/places.hpp"

namespace runtime {

namespace {

constexpr const char *fixed_places[] = {
    "",         "/",         "/tmp",       "/var/tmp",    "/run",
    "/var/run", "/dev",      "/dev/shm",   "/dev/pts",    "/dev/ptmx",
    "/dev/fd",  "/dev/stdin", "/dev/stdout", "/dev/stderr", "/proc",
    "/proc/self/mountinfo", "lo", "uid_map", "gid_map",
};
// This checks the number of names only; their order must follow Place by hand.
static_assert(sizeof fixed_places / sizeof fixed_places[0] == static_cast<int>(Place::cgroup));

}  // namespace

const char *fixed_place(Place place) {
  int i = static_cast<int>(place);
  if (i >= 0 && i < static_cast<int>(Place::cgroup))
    return fixed_places[i];
  if (place >= Place::device && place < Place::count)
    return build_devices[i - static_cast<int>(Place::device)];
  return nullptr;
}

}  // namespace runtime
