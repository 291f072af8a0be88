// The repository command: writes the lists of the package repository
// (REPOSITORY_DIR of the settings file) anew from the package files in it,
// each checked against its .md5 and .asc (packages/repository).
#pragma once

#include "cli/commands.hpp"

namespace cli {

// The exit status: 0 when the lists were written and every package passed;
// 1 without REPOSITORY_DIR ("No REPOSITORY_DIR is set in CONFIG."), when a
// place was refused or a package left out, or the lists could not be
// written.
int repository_command(const RunValues &run, const std::string &settings_file);

}  // namespace cli
