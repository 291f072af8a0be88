#include "packages/trust/md5cache.hpp"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "packages/trust/checksum.hpp"
#include "runtime/statefile.hpp"

namespace packages {

namespace {

constexpr std::string_view header = "pkgkiln MD5 cache 1";
// How long a file must have been left alone before it is remembered: more
// than the coarsest clock of a file system root's home may be on.
constexpr std::int64_t settling_seconds = 2;

FileIdentity identity_of(const struct stat &st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec),
                      static_cast<std::int64_t>(st.st_ctim.tv_sec),
                      static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

bool is_lower_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

// Reads a decimal number and the blank after it from the front of text.
template <typename Number>
bool take_number(std::string_view &text, Number &number) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data() + text.size() || *end != ' ')
    return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return true;
}

// One record of a file; false when it is not in the cache's form.
bool read_record(std::string_view record, std::string &path, FileIdentity &identity,
                 std::string &md5) {
  if (record.size() < 33 || record[32] != ' ' || !is_lower_hex(record.substr(0, 32)))
    return false;
  md5 = std::string(record.substr(0, 32));
  record.remove_prefix(33);
  if (!take_number(record, identity.device) || !take_number(record, identity.inode) ||
      !take_number(record, identity.size) || !take_number(record, identity.modified_s) ||
      !take_number(record, identity.modified_ns) || !take_number(record, identity.changed_s) ||
      !take_number(record, identity.changed_ns) || record.empty())
    return false;
  path = std::string(record);
  return true;
}

template <typename Number>
void append_number(std::string &text, Number number) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text.append(digits, end);
  text += ' ';
}

// The file hashed through one descriptor, with its identity before the
// read; settled only when nothing changed it while it was read.
FileMd5 hash_file(const std::string &path) {
  FileMd5 found;
  struct timespec now;
  // CLOCK_REALTIME is always there; a clock that cannot be read makes no
  // file settled.
  bool have_now = clock_gettime(CLOCK_REALTIME, &now) == 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) {
    found.state = errno == ENOENT ? FileMd5::State::missing : FileMd5::State::unreadable;
    return found;
  }
  struct stat before;
  struct stat after;
  found.state = FileMd5::State::unreadable;
  if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode)) {
    std::optional<std::string> md5 = descriptor_md5(fd);
    if (md5) {
      found.state = FileMd5::State::known;
      found.md5 = std::move(*md5);
      found.identity = identity_of(before);
      found.hashed = true;
      found.settled = have_now && ::fstat(fd, &after) == 0 &&
                      identity_of(after) == found.identity &&
                      found.identity.changed_s + settling_seconds <= now.tv_sec;
    }
  }
  (void)::close(fd);  // opened for reading only: nothing to lose
  return found;
}

}  // namespace

Md5Cache Md5Cache::read(const std::string &file) {
  Md5Cache cache;
  std::optional<std::string> text = runtime::read_state_file(file);
  if (!text) {
    cache.changed_ = true;  // missing or unreadable: every file is hashed, the file made anew
    return cache;
  }
  std::string_view rest = *text;
  bool whole = rest.starts_with(header) && rest.size() > header.size() &&
               rest[header.size()] == '\0';
  if (whole)
    rest.remove_prefix(header.size() + 1);
  while (whole && !rest.empty()) {
    std::size_t end = rest.find('\0');
    Entry entry;
    std::string path;
    whole = end != std::string_view::npos &&
            read_record(rest.substr(0, end), path, entry.identity, entry.md5);
    if (whole)
      cache.entries_.insert_or_assign(std::move(path), std::move(entry));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (!whole)
    cache.entries_.clear();
  cache.changed_ = !whole;  // a file that is no cache is made one
  return cache;
}

FileMd5 Md5Cache::md5_of(const std::string &listed, const std::string &path) const {
  FileMd5 found;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    bool gone = errno == ENOENT || errno == ENOTDIR;
    found.state = gone ? FileMd5::State::missing : FileMd5::State::unreadable;
    return found;
  }
  if (!S_ISREG(st.st_mode)) {
    found.state = FileMd5::State::unreadable;
    return found;
  }
  auto entry = entries_.find(listed);
  if (entry == entries_.end() || entry->second.identity != identity_of(st))
    return hash_file(path);
  found.state = FileMd5::State::known;
  found.md5 = entry->second.md5;
  found.identity = entry->second.identity;
  return found;
}

void Md5Cache::keep(const std::string &listed, const FileMd5 &found) {
  if (found.state != FileMd5::State::known)
    return;
  if (found.hashed) {
    if (found.settled) {
      kept_.insert_or_assign(listed, Entry{found.identity, found.md5});
      changed_ = true;
    }
    return;
  }
  auto node = entries_.extract(listed);
  if (!node.empty())
    kept_.insert(std::move(node));
}

void Md5Cache::end_pass() {
  changed_ = changed_ || !entries_.empty();  // entries not kept are forgotten
  entries_.swap(kept_);
  kept_.clear();
  passed_ = true;
}

bool Md5Cache::write(const std::string &file) const {
  if (!passed_ || !changed_)
    return true;
  std::string text(header);
  text += '\0';
  for (const auto &[path, entry] : entries_) {
    text += entry.md5;
    text += ' ';
    append_number(text, entry.identity.device);
    append_number(text, entry.identity.inode);
    append_number(text, entry.identity.size);
    append_number(text, entry.identity.modified_s);
    append_number(text, entry.identity.modified_ns);
    append_number(text, entry.identity.changed_s);
    append_number(text, entry.identity.changed_ns);
    text += path;
    text += '\0';
  }
  return runtime::replace_state_file(file, text);
}

}  // namespace packages
