// What the package repository remembers of its package files from one
// write of its lists to the next, so that a package that did not change is
// not read or checked again: by the package's content (its MD5 and size),
// its listing and the size of its tar stream; and which signatures gpgv
// found good, by the MD5 of the package, the MD5 of its .asc and the
// fingerprint of the key.
//
// The MD5s come from the MD5 cache of the repository's files
// (packages/trust/md5cache.hpp), which reads again every file whose
// identity changed: an altered package, or an altered .asc, has another
// MD5 and is read and checked anew. The cache decides nothing on its own,
// and a cache file that is missing or not wholly in its form is an empty
// cache. The file is a run of records, each ended by a NUL byte:
// "pkgkiln repository cache 1"; "P MD5 SIZE UNCOMPRESSED" followed by a
// record holding the listing; "S MD5 ASC_MD5 FINGERPRINT".
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace packages {

struct CachedContents {
  std::uint64_t uncompressed = 0;
  std::string listing;
};

class PackageCache {
public:
  // The cache kept in file; empty when it cannot be read whole.
  static PackageCache read(const std::string &file);

  // The contents of the package with md5 and size, when remembered.
  const CachedContents *contents(const std::string &md5, std::uint64_t size);
  void keep_contents(const std::string &md5, std::uint64_t size, CachedContents contents);

  // Whether gpgv found asc_md5 a good signature of md5 by fingerprint.
  bool signature_known(const std::string &md5, const std::string &asc_md5,
                       const std::string &fingerprint);
  void keep_signature(const std::string &md5, const std::string &asc_md5,
                      const std::string &fingerprint);

  // Writes what was asked for or kept since it was read into file (a state
  // file: replaced whole); false when that fails.
  bool write(const std::string &file) const;

private:
  using ContentKey = std::pair<std::string, std::uint64_t>;
  using SignatureKey = std::tuple<std::string, std::string, std::string>;
  struct Contents {
    CachedContents contents;
    bool used = false;
  };
  std::map<ContentKey, Contents> contents_;
  std::map<SignatureKey, bool> signatures_;  // used
};

}  // namespace packages
