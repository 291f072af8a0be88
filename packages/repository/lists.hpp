// The smaller lists of a package repository, as Slackware's own tools write
// them (PACKAGES.TXT: packages/repository/packageslist.hpp):
// - CHECKSUMS.md5: the usual header lines, then "MD5  ./PATH" per file, in
//   byte order of the paths (read back by packages/trust/signedlist.hpp);
// - MANIFEST: per package a block naming it, then its listing as GNU tar
//   -tvvf prints it (packages/repository/tarlisting.hpp) and two empty
//   lines;
// - ChangeLog.txt: an entry per change, the newest at the top;
// and the date they carry, in the form of `LC_ALL=C date -u`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "packages/trust/signedlist.hpp"

namespace packages {

// seconds since 1970 in UTC by the strftime format (C locale); the number
// itself for a time that cannot be broken down.
std::string utc_text(std::int64_t seconds, const char *format);

// seconds since 1970 as `LC_ALL=C date -u` prints them:
// "Mon Jan  6 12:00:00 UTC 2025".
std::string date_u_text(std::int64_t seconds);

// CHECKSUMS.md5 of files (their paths inside the repository, without the
// leading "./"), sorted here by path.
std::string checksums_md5(ChecksumList files);

// The MANIFEST block of the package at path (CATEGORY/NAME/FILE) whose
// listing is listing (lines ending with a line end each).
std::string manifest_block(std::string_view path, std::string_view listing);

// ChangeLog.txt with the entry "DATE", line, "+--------------------------+"
// put on top of old (the ChangeLog as it was; empty for none).
std::string changelog_with(std::string_view old, std::string_view DATE, std::string_view line);

}  // namespace packages
