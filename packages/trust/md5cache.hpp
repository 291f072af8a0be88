// The MD5 cache of a branch: for each file of the local copy, the MD5
// pkgkiln last computed for it and the file's identity at the time, kept in
// ROOTDIR/V.md5cache from one run to the next. A file whose identity is
// unchanged takes its remembered MD5; any other file is hashed.
//
// The identity is the device, the inode, the size, and the modification and
// status-change times to the nanosecond. A file rewritten in place gets new
// times. touch -r (utimensat) can set the modification time back, but it
// sets the status-change time to the present, as every change of a file's
// data or attributes does: the kernel takes that time from the system clock
// alone, and no call sets it to a value of the caller's choosing, so only
// setting the clock back, which takes root, can give a changed file an old
// one. A file put in place under the same name (rsync writes a new file and
// renames it) is another inode.
//
// Only settled files are remembered: those whose status-change time lay at
// least two seconds in the past when their reading began. A file changed twice
// within one tick of the file system's clock (a whole second, on some)
// would otherwise keep one identity for two contents.
//
// The cache never decides what is trusted: the MD5 it gives is compared with
// the signed list just as a computed one is, and a cache file that is
// missing, unreadable or not wholly in the cache's form is an empty cache,
// in which every file is hashed. The file is a run of records, each ended
// by a NUL byte: "pkgkiln MD5 cache 1", then per file its MD5 (32
// lower-case hexadecimal digits), device, inode, size, modification time
// (seconds, nanoseconds) and status-change time (seconds, nanoseconds) in
// decimal, and its path inside the branch, separated by single blanks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_s = 0;
  std::int64_t changed_ns = 0;

  bool operator==(const FileIdentity &) const = default;
};

// What the cache found for one file.
struct FileMd5 {
  enum class State { missing, unreadable, known };
  // missing: there is no such file; unreadable: it is no regular file, or
  // it cannot be read whole; known: md5 holds its MD5.
  State state = State::missing;
  std::array<char, 32> md5{};  // in lower-case hexadecimal
  FileIdentity identity;       // the file's, when known
  bool hashed = false;    // computed now rather than remembered
  bool settled = false;   // hashed, and a settled file: it may be remembered
  std::size_t entry = 0;  // when remembered, the cache's own number of its entry

  std::string_view md5_text() const { return {md5.data(), md5.size()}; }
};

class Md5Cache {
public:
  // An empty cache.
  Md5Cache() = default;
  Md5Cache(Md5Cache &&) = default;
  Md5Cache &operator=(Md5Cache &&) = default;
  Md5Cache(const Md5Cache &) = delete;
  Md5Cache &operator=(const Md5Cache &) = delete;

  // The cache kept in file; an empty one when the file is missing,
  // unreadable or not wholly in the cache's form.
  static Md5Cache read(const std::string &file);

  // The MD5 of the file listed (a path inside the branch directory branch):
  // the remembered one when its identity is the remembered one, otherwise
  // hashed. Links are not followed. May be called from several threads at
  // once.
  FileMd5 md5_of(const std::string &branch, const std::string &listed) const;

  // Keeps for listed what md5_of found, for the next pass and the file: a
  // remembered MD5 as it was, a hashed one when it is settled.
  void keep(const std::string &listed, const FileMd5 &found);

  // Ends a pass over the list: what was kept since the last pass is the
  // cache, and every other entry is forgotten.
  void end_pass();

  // After a pass, writes the cache into file when it differs from what was
  // read, or what was read was no cache; false when that fails (errno says
  // why).
  bool write(const std::string &file) const;

  std::size_t size() const { return entries_.size(); }

private:
  struct Entry {
    std::string_view path;  // into *text_ or paths_, which stay where they are
    FileIdentity identity;
    std::array<char, 32> md5;
  };

  // The entry of listed; nothing when there is none.
  const Entry *find(std::string_view listed) const;
  // Sorts entries by path and leaves one of each path.
  static void sort_by_path(std::vector<Entry> &entries);

  std::unique_ptr<const std::string> text_;  // the cache file as read
  std::deque<std::string> paths_;            // the paths of the entries hashed since
  std::vector<Entry> entries_;               // by path, each once
  std::vector<Entry> kept_;                  // in the pass's order
  bool changed_ = false;                     // since it was read
  bool passed_ = false;                      // a pass has ended
};

}  // namespace packages
