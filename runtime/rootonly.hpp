// Whether only root can change a file or directory: it is owned by user 0
// and neither its group nor others may write it. What pkgkiln trusts
// because root alone can change it (the settings file, saved build
// options, local recipes) is checked by this.
#pragma once

#include <string>
#include <sys/stat.h>

namespace runtime {

bool only_root_may_change(const struct stat &st);

// The same for the file at path, links followed. When its status cannot
// be read: false, and the error number in error (otherwise 0).
bool only_root_may_change(const std::string &path, int &error);

}  // namespace runtime
