// The sync command: mirrors the branch of the release into the work
// directory with rsync, fetches the repository's key when the keyring is
// missing, and verifies the branch (packages/trust/trust.hpp).
#pragma once

#include "cli/commands.hpp"

namespace cli {

// Syncs the branch ROOTDIR/V; true when all went well.
bool sync_branch(const RunValues &run);

}  // namespace cli
