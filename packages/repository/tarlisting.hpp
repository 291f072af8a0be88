// What a package file holds, read with libarchive (its gzip filter and tar
// reader, nothing else): the listing that GNU tar -tvvf prints of it, in
// the C locale with the times in UTC (as `LC_ALL=C TZ=UTC tar -tvvf`), the
// size of its tar stream, and its install/slack-desc.
//
// A listing line is, as GNU tar writes it: the type and the modes
// ("drwxr-xr-x"), USER/GROUP (the names the archive holds, else the
// numbers), the size (MAJOR,MINOR for a device) right-aligned so that
// USER/GROUP SIZE takes at least 19 columns and as many as the widest
// entry so far needed, the time "YYYY-MM-DD HH:MM", the name as stored,
// quoted as tar quotes it ("\\", "\n", octal for other bytes outside
// printable ASCII), and " -> TARGET" for a symbolic link or
// " link to TARGET" for a hard link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace packages {

// One member of an archive, as much of it as the listing shows.
struct TarMember {
  char type = '-';         // - d l h c b p, as the listing's first column
  unsigned mode = 0;       // the permission bits, 07777
  std::string user;        // the name, or the number when it has none
  std::string group;
  std::uint64_t size = 0;  // of the data; for a device, major and minor
  unsigned major = 0;
  unsigned minor = 0;
  std::int64_t mtime = 0;
  std::string name;        // as stored
  std::string link;        // the target of a link
};

// The listing of one archive, a line per member in turn; the widths of a
// column carry over from one member to the next, as in one run of tar.
class TarListing {
public:
  void add(const TarMember &member);
  const std::string &text() const { return text_; }

private:
  std::string text_;
  std::size_t ugswidth_ = 19;   // USER/GROUP SIZE
  std::size_t datewidth_ = 16;  // YYYY-MM-DD HH:MM
};

// name as GNU tar's default quoting (escape style) shows it in the C locale.
std::string tar_quoted(std::string_view name);

struct PackageContents {
  std::string listing;             // the tar -tvvf lines
  std::uint64_t uncompressed = 0;  // bytes of the tar stream, as gzip -l counts them
  std::string slack_desc;          // install/slack-desc; empty without one
};

// The contents of the package file at path; nothing when it is no gzip
// compressed tar archive that can be read to its end.
std::optional<PackageContents> read_package(const std::string &path);

}  // namespace packages
