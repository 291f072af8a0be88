// The confinement's own places, fresh and empty where the system's would
// be: tmpfs over /tmp, /var/tmp, /run and /dev/shm, and a minimal /dev with
// only the system's harmless devices and a devpts instance of its own.
//
// For the confined init, between clone and exec: async-signal-safe calls
// only, and a failed step is told through report_fd (initreport.hpp),
// ending the init.
#pragma once

#include "runtime/confine/places.hpp"

namespace runtime {

// Detached copies of the build devices, taken before /dev is covered; -1
// for a device the system does not have.
void clone_devices(int report_fd, int (&device_trees)[build_device_count]);

// A fresh tmpfs with options over path (the place place); nothing when
// path does not exist.
void fresh_tmpfs(int report_fd, const char *path, Place place, const char *options);

// /dev: a fresh tmpfs with the build devices attached, the fd, stdin,
// stdout and stderr links, a /dev/shm of shm_options and a devpts of its
// own. The disks, the terminals and the rest of the system's devices stay
// out of reach; only the build devices and /dev/shm can be written.
void fresh_dev(int report_fd, const int (&device_trees)[build_device_count],
               const char *shm_options);

}  // namespace runtime
