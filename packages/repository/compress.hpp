// The compressed copies of a repository's lists, made in memory: gzip
// (zlib, its default level, as gzip's) for PACKAGES.TXT.gz and
// CHECKSUMS.md5.gz, one stream; bzip2 (libbz2, blocks as large as a piece needs, up to 900k) for
// MANIFEST.bz2, whose text (megabytes for a few thousand packages, and
// bzip2 compresses some 6 MB a second) is cut at line ends into pieces
// compressed on every processor and written one stream after the other.
// bunzip2 and bzcat read such concatenated streams whole, as bzip2's own
// manual promises, and so do the libraries that read it as a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

// text compressed; nothing when the library fails (no memory).
std::optional<std::string> gzip_text(std::string_view text);
std::optional<std::string> bzip2_text(std::string_view text);

// The pieces bzip2_text compresses on its own each: text cut at the first
// line end after each piece bytes (the last piece may be shorter).
std::vector<std::string_view> text_pieces(std::string_view text, std::size_t piece);

}  // namespace packages
