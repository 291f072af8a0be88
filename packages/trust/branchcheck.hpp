// sync's check of the local copy of a branch after rsync: the signed
// checksum list's signature and the time it was made
// (packages/trust/branchlist.hpp), then the MD5 of every file the list
// names, through the branch's MD5 cache (packages/trust/md5cache.hpp).
// A list signed before the one sync last verified is an older copy and is
// refused (packages/trust/signingtime.hpp); the kept time is written only
// when every file matched. A branch once verified by a signed list is not
// taken without one.
#pragma once

#include <functional>
#include <string>

namespace packages {

// sync's check of the branch ROOTDIR/V after rsync (which ended well or
// not, as rsync_ended_well says). When it fails in any way, sync_again is
// called (it brings the whole branch anew, and says whether that ended
// well) and the check is made once more; only its result is told: one line
// per fault, or "Verified N files of the V branch." once the time of the
// list is kept. For a branch without a signed list (judged so only when
// rsync ended well, or for 14.0) it says so and checks nothing. True when
// nothing failed.
bool verify_branch(const std::string &ROOTDIR, const std::string &V, bool rsync_ended_well,
                   const std::function<bool()> &sync_again);

}  // namespace packages
