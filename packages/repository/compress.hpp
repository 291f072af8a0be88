// The compressed copies of a repository's lists, made in memory: gzip
// (zlib, best compression) for PACKAGES.TXT.gz and CHECKSUMS.md5.gz, bzip2
// (libbz2, 900k blocks) for MANIFEST.bz2. Both are single streams that
// gunzip and bunzip2 read whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace packages {

// text compressed; nothing when the library fails (no memory).
std::optional<std::string> gzip_text(std::string_view text);
std::optional<std::string> bzip2_text(std::string_view text);

}  // namespace packages
