// The time the checksum list of a branch was signed, as the last sync that
// verified the branch found it, kept in ROOTDIR/V.signed: seconds since
// 1970 (UTC) in decimal and a line end.
//
// A list signed before that time is an older copy of the branch: a mirror
// handing back a list it had before, properly signed, would bring back with
// it every hole since fixed in a recipe. sync refuses such a list and keeps
// the kept time; install refuses every package while the local copy holds
// one. A list signed at the kept time is the same branch again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace packages {

// The kept time of the branch ROOTDIR/V; nothing when none is kept (the
// file is missing, or holds anything but such a line). A file that is there
// but cannot be read ends the program through the I/O failure report.
std::optional<std::int64_t> kept_signing_time(const std::string &ROOTDIR, const std::string &V);

// Keeps signed_at as the time of the branch ROOTDIR/V; a failure ends the
// program through the I/O failure report.
void keep_signing_time(const std::string &ROOTDIR, const std::string &V, std::int64_t signed_at);

// A time as the messages give it: "YYYY-MM-DD HH:MM:SS UTC".
std::string utc_time_text(std::int64_t seconds);

}  // namespace packages
