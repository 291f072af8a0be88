/*
 * Reads a gzip-compressed package with libarchive and gives its listing in the form of tar's
 * verbose one, the text of its slack-desc and its uncompressed size. read_package goes through the
 * archive once as tar: member_of turns each header into a TarMember, and TarListing adds a line
 * for it. The file is then opened a second time as a raw stream to count its bytes. A fault in
 * either pass gives nothing, never part of the contents.
 */
#include "packages/repository/tarlisting.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <memory>

#include "packages/repository/lists.hpp"

namespace packages {

namespace {

struct ArchiveFree {
  void operator()(archive *a) const {
    (void)archive_read_free(a);  // a reader only: nothing written to lose
  }
};
using Reader = std::unique_ptr<archive, ArchiveFree>;

// Archives may store their members with or without a leading "./"; names are compared exactly as
// stored.
constexpr std::string_view slack_desc_names[] = {"install/slack-desc", "./install/slack-desc"};

// The modes as tar shows them after the type: "rwxr-xr-x", with s, S, t, T.
std::string mode_text(unsigned mode) {
  std::string text = "---------";
  const char letters[] = "rwxrwxrwx";
  // Bit 0400 is the owner's r at index 0, and each shift moves one letter right: 0640 gives
  // "rw-r-----".
  for (int i = 0; i < 9; ++i) {
    if (mode & (0400u >> i))
      text[i] = letters[i];
  }
  // These bits share the place of an x, so the nine letters must be set first: 04755 gives
  // "rwsr-xr-x", while 04644 gives "rwSr--r--", the capital showing that x is not set.
  auto special = [&](unsigned bit, int at, char with_x, char without_x) {
    if (mode & bit)
      text[at] = text[at] == 'x' ? with_x : without_x;
  };
  special(04000, 2, 's', 'S');
  special(02000, 5, 's', 'S');
  special(01000, 8, 't', 'T');
  return text;
}

char type_of(archive_entry *entry) {
  // Asked first, because a hard link is known by its link target and its file type would not tell
  // it from a plain file.
  if (archive_entry_hardlink(entry) != nullptr)
    return 'h';
  switch (archive_entry_filetype(entry)) {
  case AE_IFDIR:
    return 'd';
  case AE_IFLNK:
    return 'l';
  case AE_IFCHR:
    return 'c';
  case AE_IFBLK:
    return 'b';
  case AE_IFIFO:
    return 'p';
  default:
    return '-';
  }
}

// The number stands in where the archive has no name, as tar does.
std::string owner_of(const char *name, la_int64_t id) {
  if (name != nullptr && *name != '\0')
    return name;
  return std::to_string(id);
}

TarMember member_of(archive_entry *entry) {
  TarMember member;
  member.type = type_of(entry);
  member.mode = static_cast<unsigned>(archive_entry_perm(entry)) & 07777u;
  member.user = owner_of(archive_entry_uname(entry), archive_entry_uid(entry));
  member.group = owner_of(archive_entry_gname(entry), archive_entry_gid(entry));
  la_int64_t size = archive_entry_size(entry);
  // An unset size reads as 0, and a negative one must not wrap to a huge unsigned number.
  member.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  member.major = static_cast<unsigned>(archive_entry_rdevmajor(entry));
  member.minor = static_cast<unsigned>(archive_entry_rdevminor(entry));
  member.mtime = archive_entry_mtime(entry);
  const char *name = archive_entry_pathname(entry);
  member.name = name == nullptr ? "" : name;
  const char *link = archive_entry_hardlink(entry);
  if (link == nullptr)
    link = archive_entry_symlink(entry);
  member.link = link == nullptr ? "" : link;
  return member;
}

// A reader of the gzip-compressed file at path with the given format.
Reader open_reader(const std::string &path, bool tar) {
  // The raw format presents the whole decompressed stream as one entry, which is what stream_size
  // counts. A null Reader stands for any failure here.
  Reader reader(archive_read_new());
  if (!reader || archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
      (tar ? archive_read_support_format_tar(reader.get())
           : archive_read_support_format_raw(reader.get())) != ARCHIVE_OK ||
      archive_read_open_filename(reader.get(), path.c_str(), 65536) != ARCHIVE_OK)
    return nullptr;
  return reader;
}

// The entry's data, read whole; nothing when it cannot be.
std::optional<std::string> data_of(archive *a) {
  std::string data;
  char block[65536];
  for (;;) {
    la_ssize_t n = archive_read_data(a, block, sizeof block);
    if (n < 0)
      return std::nullopt;
    if (n == 0)
      return data;
    data.append(block, static_cast<std::size_t>(n));
  }
}

// The bytes of the decompressed stream: the tar reader stops at the end
// of the archive, before the padding of its last record.
std::optional<std::uint64_t> stream_size(const std::string &path) {
  Reader reader = open_reader(path, false);
  archive_entry *entry = nullptr;
  if (!reader || archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK)
    return std::nullopt;
  std::uint64_t size = 0;
  char block[65536];
  for (;;) {
    la_ssize_t n = archive_read_data(reader.get(), block, sizeof block);
    if (n < 0)
      return std::nullopt;
    if (n == 0)
      return size;
    size += static_cast<std::uint64_t>(n);
  }
}

}  // namespace

std::string tar_quoted(std::string_view name) {
  std::string text;
  // Unsigned, so that bytes from 0x80 up compare and shift as 128 to 255.
  for (unsigned char c : name) {
    switch (c) {
    case '\\': text += "\\\\"; continue;
    case '\a': text += "\\a"; continue;
    case '\b': text += "\\b"; continue;
    case '\f': text += "\\f"; continue;
    case '\n': text += "\\n"; continue;
    case '\r': text += "\\r"; continue;
    case '\t': text += "\\t"; continue;
    case '\v': text += "\\v"; continue;
    default: break;
    }
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      // Three octal digits, from the top two bits down: byte 0xC3 is 11 000 011 and becomes \303.
      // Each byte is escaped alone, so a UTF-8 letter outside ASCII gives several such groups.
      text += '\\';
      text += static_cast<char>('0' + (c >> 6));
      text += static_cast<char>('0' + ((c >> 3) & 7));
      text += static_cast<char>('0' + (c & 7));
    }
  }
  return text;
}

void TarListing::add(const TarMember &member) {
  // Devices show their major and minor numbers in the size column.
  std::string size = member.type == 'c' || member.type == 'b'
                         ? std::to_string(member.major) + "," + std::to_string(member.minor)
                         : std::to_string(member.size);
  std::string time = utc_text(member.mtime, "%Y-%m-%d %H:%M");  // as tar lists it, in UTC
  datewidth_ = std::max(datewidth_, time.size());
  // The width of "USER/GROUP SIZE" plus one: root/root with size 1234 gives 4+1+4+1+4 = 14. With
  // ugswidth_ at 19, five spaces go before the size. The width is raised before the subtraction,
  // which therefore cannot go below zero; it only grows, so lines already written keep their
  // narrower column.
  std::size_t pad = member.user.size() + 1 + member.group.size() + 1 + size.size();
  ugswidth_ = std::max(ugswidth_, pad);
  std::string line(1, member.type);
  line += mode_text(member.mode) + " " + member.user + "/" + member.group + " ";
  line += std::string(ugswidth_ - pad, ' ') + size + " ";
  line += time + std::string(datewidth_ - time.size(), ' ');
  line += " " + tar_quoted(member.name);
  if (member.type == 'l')
    line += " -> " + tar_quoted(member.link);
  else if (member.type == 'h')
    line += " link to " + tar_quoted(member.link);
  text_ += line + "\n";
}

std::optional<PackageContents> read_package(const std::string &path) {
  Reader reader = open_reader(path, true);
  if (!reader)
    return std::nullopt;
  PackageContents contents;
  TarListing listing;
  for (;;) {
    archive_entry *entry = nullptr;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF)
      break;
    // A warning still leaves a usable entry; any other status ends the reading without a result.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      return std::nullopt;
    TarMember member = member_of(entry);
    listing.add(member);
    bool is_desc = false;
    for (std::string_view name : slack_desc_names)
      is_desc = is_desc || member.name == name;
    // Only a plain file carries the text; a link or directory of that name is skipped like other
    // members. Should both spellings occur, the later one in the archive wins.
    if (is_desc && member.type == '-') {
      std::optional<std::string> data = data_of(reader.get());
      if (!data)
        return std::nullopt;
      contents.slack_desc = std::move(*data);
    } else if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
      return std::nullopt;
    }
  }
  std::optional<std::uint64_t> size = stream_size(path);
  if (!size)
    return std::nullopt;
  contents.listing = listing.text();
  contents.uncompressed = *size;
  return contents;
}

}  // namespace packages
