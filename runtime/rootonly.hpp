// Whether only root can change a file or directory: it is owned by user 0
// and neither its group nor others may write it. What pkgkiln trusts
// because root alone can change it (the settings file, saved build
// options, local recipes) is checked by this.
//
// A place pkgkiln keeps or takes things in (the local recipes, the saved
// options, the build logs, the source cache, the package repository, the
// signing home) is root's only when the directory itself and every
// directory above it, up to "/", are: whoever may rename a directory on the
// way may put another tree at the place between a check and a use.
#pragma once

#include <string>
#include <sys/stat.h>

namespace runtime {

bool only_root_may_change(const struct stat &st);

// The same for the file at path, links followed. When its status cannot
// be read: false, and the error number in error (otherwise 0).
bool only_root_may_change(const std::string &path, int &error);

// Whether only root can change the place at path and every directory above
// it, the place's symbolic links resolved first (the directories named by
// its real path are the ones checked). When the place or a directory on the
// way cannot be looked at: false, and the error number in error (otherwise
// 0; ENOENT when the place is missing).
bool only_root_may_change_place(const std::string &path, int &error);

}  // namespace runtime
