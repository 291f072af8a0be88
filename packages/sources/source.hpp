// The sources of a package: the addresses its .info names for this machine
// (packages/branch/info.hpp), each with the file name it is saved under,
// TARBALL, and the MD5 the .info gives for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace packages {

struct Source {
  std::string URL;
  std::string TARBALL;  // the part of URL after its last "/"
  std::string MD5;      // as the .info gives it; empty when it gives none
};

struct PackageSources {
  std::vector<Source> sources;
  // When the package may not be built from these: the line that says so,
  // "No download for NAME on ARCH." or "Refusing download address for
  // NAME: URL"; otherwise empty.
  std::string refusal;
};

// The sources of the package NAME by the content of its .info, for the
// machine ARCH. An address is refused unless it is an http, https or ftp
// address without control bytes whose file name is neither empty, "." nor
// "..": nothing from the repository can then become a wget option or a
// name outside the package directory.
PackageSources sources_of(const std::string &NAME, std::string_view info, const std::string &ARCH);

// The file name a download of URL is saved under; empty when the address
// may not be downloaded (by the rules of sources_of).
std::string tarball_of(const std::string &URL);

// The MD5 as the source cache and the source archive name a source by it:
// 32 hexadecimal digits, in lower case; empty for anything else (no MD5,
// or one no file can have).
std::string md5_key(std::string_view MD5);

}  // namespace packages
