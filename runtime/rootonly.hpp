// Whether only root can change a file or directory: it is owned by user 0
// and neither its group nor others may write it. What pkgkiln trusts
// because root alone can change it (the settings file, saved build
// options, local recipes) is checked by this.
//
// A place pkgkiln keeps or takes things in (the local recipes, the saved
// options, the build logs, the source cache, the package repository, the
// signing home) is root's only when the directory itself and every
// directory above it, up to "/", are: whoever may rename a directory on the
// way may put another tree at the place between a check and a use. Such a
// place is checked as it is opened: from "/" down, each directory opened in
// the one above it, itself and not a link, and checked by fstat(2) on what
// was opened; the place is then used through that descriptor, never looked
// up by its path again.
#pragma once

#include <string>
#include <sys/stat.h>

#include "runtime/descriptor.hpp"

namespace runtime {

bool only_root_may_change(const struct stat &st);

// The same for the file at path, links followed. When its status cannot
// be read: false, and the error number in error (otherwise 0).
bool only_root_may_change(const std::string &path, int &error);

// Opens the directory name inside the open directory at, name itself (a
// symbolic link is not followed), for reading. The descriptor when it is a
// directory only root can change; otherwise none, with the error number in
// error: 0 for a directory others may change, the open's error otherwise
// (ENOTDIR for anything but a directory, a symbolic link too).
Descriptor open_root_only_directory(int at, const char *name, int &error);

// Opens the place at path, a directory, when only root can change it and
// every directory above it, its symbolic links resolved first (the
// directories named by its real path are the ones checked, each opened
// from "/" down as above). Otherwise none, with the error number in error
// (0 when a directory on the way may be changed by others; ENOENT when the
// place is missing).
Descriptor open_root_only_place(const std::string &path, int &error);

// Whether open_root_only_place would open the place at path.
bool only_root_may_change_place(const std::string &path, int &error);

}  // namespace runtime
