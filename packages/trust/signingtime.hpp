// The signing-time rule: a signed file whose signature was made before the
// one last verified is an older copy. A mirror handing back a list it had
// before, properly signed, would bring back with it every hole since fixed
// in a recipe. A file signed at the kept time is the same one again.
//
// The kept time is a state file of its own (for a branch's checksum list
// ROOTDIR/V.signed): seconds since 1970 (UTC) in decimal and a line end.
// sync refuses an older list and keeps the kept time; install refuses
// every package while the local copy holds one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace packages {

// ROOTDIR/V.signed, the kept time of the checksum list of the branch V.
std::string signing_time_file(const std::string &ROOTDIR, const std::string &V);

// The time kept in file; nothing when none is kept (the file is missing,
// or holds anything but such a line). A file that is there but cannot be
// read ends the program through the I/O failure report.
std::optional<std::int64_t> kept_signing_time(const std::string &file);

// Keeps signed_at in file; a failure ends the program through the I/O
// failure report.
void keep_signing_time(const std::string &file, std::int64_t signed_at);

// Whether a signature made at signed_at is older than the kept time.
bool is_older_copy(std::int64_t signed_at, const std::optional<std::int64_t> &kept);

// A time as the messages give it: "YYYY-MM-DD HH:MM:SS UTC".
std::string utc_time_text(std::int64_t seconds);

}  // namespace packages
