/*
 * Joins the archive's base, the key and the file name into one address, escaping the name byte by
 * byte.
 */
#include "packages/sources/archive.hpp"

namespace packages {

std::string archive_address(const std::string &SOURCE_ARCHIVE, const std::string &key,
                            const std::string &TARBALL) {
  // key must not be empty: substr(1, 1) would throw std::out_of_range.
  std::string address = SOURCE_ARCHIVE + key.substr(0, 1) + "/" + key.substr(1, 1) + "/" + key + "/";
  for (char c : TARBALL) {
    if (c == '?')
      address += "%3F";
    else if (c == '#')
      address += "%23";
    else
      address += c;
  }
  return address;
}

}  // namespace packages
