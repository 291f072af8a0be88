// The MD5 checksum of a downloaded source archive.
#pragma once

#include <optional>
#include <string>

namespace packages {

// The MD5 of the file at path in lower-case hexadecimal; nothing when the
// file cannot be read.
std::optional<std::string> file_md5(const std::string &path);

// Whether the hexadecimal checksums a and b are the same, case ignored.
bool same_checksum(const std::string &a, const std::string &b);

}  // namespace packages
