// The source archive: a site that keeps the sources of the repository by
// their MD5, SOURCE_ARCHIVE M1/M2/MD5/TARBALL, M1 and M2 the first and the
// second hexadecimal digit of the MD5 (SlackBuilds.org's own is
// https://slackware.uk/sbosrcarch/by-md5/). A source whose address fails
// is tried there once more, and checked as strictly as any download.
#pragma once

#include <string>

namespace packages {

// The archive's address of the source with the MD5 key (packages/sources/
// source.hpp: md5_key) and the file name TARBALL, in the archive
// SOURCE_ARCHIVE (which ends with "/"). A "?" or "#" of TARBALL is written
// %3F or %23, so that the address names the file whole rather than a
// query or a fragment of it; every other byte stands as it is.
std::string archive_address(const std::string &SOURCE_ARCHIVE, const std::string &key,
                            const std::string &TARBALL);

}  // namespace packages
