// The source cache: each source that passed its MD5 check kept as
// SOURCE_DIR/MD5/TARBALL (the MD5 in lower case, packages/sources/
// source.hpp: md5_key), mode 0644, so that a rebuild, an upgrade or a
// build without network takes it from there instead of downloading it.
//
// SOURCE_DIR is made with its parents (mode 0755) when missing, and used
// only while root alone may change it and every directory above it
// (runtime/rootonly.hpp): pkgkiln creates and renames files there as root.
// What is in it is trusted no further than that: every use checks the MD5
// of the bytes it takes. Entries are written under a fresh name in their
// directory and renamed into place, so a reader finds a whole file or
// none; pieces of downloads under way (partials) have names of their own,
// ".partial-XXXXXX", which no source is saved under.
//
// An administrator may put a source that no script can fetch into
// SOURCE_DIR/MD5/TARBALL by hand.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace packages {

class SourceCache {
public:
  // No cache: it holds nothing and keeps nothing.
  SourceCache() = default;

  // The cache at SOURCE_DIR. When it or a directory above it may be changed
  // by others than root (found before anything is made): "Refusing the
  // source cache SOURCE_DIR: it may be changed by others than root."; when
  // it cannot be made or looked at: "Cannot make the source cache
  // SOURCE_DIR: REASON."; both give no cache.
  static SourceCache open(const std::string &SOURCE_DIR);

  bool usable() const { return !dir_.empty(); }
  const std::string &dir() const { return dir_; }

  // SOURCE_DIR/key/TARBALL.
  std::string entry(const std::string &key, const std::string &TARBALL) const;

  // Whether the cache holds a regular file (not a link) for key and TARBALL.
  bool holds(const std::string &key, const std::string &TARBALL) const;

  // Whether the MD5 of the entry of key and TARBALL is key.
  bool entry_is_good(const std::string &key, const std::string &TARBALL) const;

  // Brings the entry of key and TARBALL to path, through a fresh name in
  // path's directory renamed over path, and checks it: true when its MD5
  // is key. On the cache's own file system the entry is linked there (a
  // build sees its package directory read-only, and a copy changed all the
  // same fails the check of its next use); elsewhere it is copied, its MD5
  // taken as the bytes pass. Otherwise (another MD5, an entry that cannot
  // be read) path is left as it was. A write that fails ends the program
  // through the I/O failure report.
  bool take(const std::string &key, const std::string &TARBALL, const std::string &path) const;

  // Removes the entry of key and TARBALL, and its directory when that is
  // left empty.
  void forget(const std::string &key, const std::string &TARBALL) const;

  // A name in SOURCE_DIR/key/ (made when missing) that no file has, for a
  // download to arrive under; empty, with the error number in error, when
  // the directory cannot be had.
  std::string partial(const std::string &key, int &error) const;

  // Makes the partial at path (one of this cache's) the entry of key and
  // TARBALL: mode 0644, renamed into place. 0 or the error number.
  int keep_partial(const std::string &path, const std::string &key,
                   const std::string &TARBALL) const;

  // Keeps a copy of the file at path as the entry of key and TARBALL:
  // copied under a fresh name, mode 0644, renamed into place; nothing is
  // left of a copy that fails. 0 or the error number.
  int keep_copy(const std::string &path, const std::string &key,
                const std::string &TARBALL) const;

  // Whether name, in a directory of the cache, is a partial's.
  static bool is_partial_name(std::string_view name);

private:
  explicit SourceCache(std::string dir) : dir_(std::move(dir)) {}

  std::string dir_;  // empty: no cache
};

// The source cache the builds of a run share: opened at its first use,
// once, by whichever thread comes first (SourceCache::open then says why
// when there is none).
class SharedSourceCache {
public:
  explicit SharedSourceCache(std::string SOURCE_DIR) : SOURCE_DIR_(std::move(SOURCE_DIR)) {}
  SharedSourceCache(const SharedSourceCache &) = delete;
  SharedSourceCache &operator=(const SharedSourceCache &) = delete;

  const SourceCache &get();

private:
  std::string SOURCE_DIR_;
  std::once_flag opened_;
  SourceCache cache_;
};

}  // namespace packages
