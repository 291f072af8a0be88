// The sync command: mirrors the branch of the release into the work
// directory with rsync (by size and time, and once more by checksum when
// what came does not verify), fetches the repository's key when the keyring
// is missing or holds anything else, and verifies the branch
// (packages/trust/repositorykey.hpp, packages/trust/branchcheck.hpp).
#pragma once

#include "cli/commands.hpp"

namespace cli {

// Syncs the branch ROOTDIR/V; true when all went well.
bool sync_branch(const RunValues &run);

}  // namespace cli
