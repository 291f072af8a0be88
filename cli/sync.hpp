// The sync command: mirrors the branch of the release into the work
// directory with rsync (by size and time, and once more by checksum when
// what came does not verify), fetches the repository's key when the keyring
// is missing or holds anything else, and verifies the branch
// (packages/trust/repositorykey.hpp, packages/trust/branchcheck.hpp); then,
// when the settings name a package repository to install from, whatever
// the branch's result, brings its lists (packages/repository/packagelists.hpp).
#pragma once

#include "cli/commands.hpp"

namespace cli {

// Syncs the branch ROOTDIR/V, and the package repository's lists; true
// when all went well.
bool sync_branch(const RunValues &run);

}  // namespace cli
