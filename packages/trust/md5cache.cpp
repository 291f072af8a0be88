#include "packages/trust/md5cache.hpp"

#include <algorithm>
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
bool read_record(std::string_view record, std::string_view &path, FileIdentity &identity,
                 std::array<char, 32> &md5) {
  if (record.size() < 33 || record[32] != ' ' || !is_lower_hex(record.substr(0, 32)))
    return false;
  std::copy_n(record.begin(), 32, md5.begin());
  record.remove_prefix(33);
  if (!take_number(record, identity.device) || !take_number(record, identity.inode) ||
      !take_number(record, identity.size) || !take_number(record, identity.modified_s) ||
      !take_number(record, identity.modified_ns) || !take_number(record, identity.changed_s) ||
      !take_number(record, identity.changed_ns) || record.empty())
    return false;
  path = record;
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
// read. Whatever changes it from then on gives it a status-change time after
// the one taken (it is settled only when that lay well in the past), so
// what a change in the middle of the read made of its MD5 is never taken
// for the new content.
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
  found.state = FileMd5::State::unreadable;
  if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode)) {
    std::optional<std::string> md5 = descriptor_md5(fd);
    if (md5 && md5->size() == found.md5.size()) {
      found.state = FileMd5::State::known;
      std::copy(md5->begin(), md5->end(), found.md5.begin());
      found.identity = identity_of(before);
      found.hashed = true;
      found.settled = have_now && found.identity.changed_s + settling_seconds <= now.tv_sec;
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
  cache.text_ = std::make_unique<const std::string>(std::move(*text));
  std::string_view rest = *cache.text_;
  bool whole = rest.starts_with(header) && rest.size() > header.size() &&
               rest[header.size()] == '\0';
  if (whole)
    rest.remove_prefix(header.size() + 1);
  cache.entries_.reserve(rest.size() / 96);  // a record is longer than that
  while (whole && !rest.empty()) {
    std::size_t end = rest.find('\0');
    Entry entry;
    whole = end != std::string_view::npos &&
            read_record(rest.substr(0, end), entry.path, entry.identity, entry.md5);
    if (whole)
      cache.entries_.push_back(entry);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (!whole)
    cache.entries_.clear();
  sort_by_path(cache.entries_);
  cache.changed_ = !whole;  // a file that is no cache is made one
  return cache;
}

FileMd5 Md5Cache::md5_of(const std::string &branch, const std::string &listed) const {
  std::string path = branch + "/" + listed;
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
  const Entry *entry = find(listed);
  if (entry == nullptr || entry->identity != identity_of(st))
    return hash_file(path);
  found.state = FileMd5::State::known;
  found.md5 = entry->md5;
  found.identity = entry->identity;
  found.entry = static_cast<std::size_t>(entry - entries_.data());
  return found;
}

void Md5Cache::keep(const std::string &listed, const FileMd5 &found) {
  if (kept_.empty())
    kept_.reserve(entries_.size());  // a pass keeps about what the cache held
  if (found.state != FileMd5::State::known)
    return;
  if (!found.hashed) {
    kept_.push_back(entries_[found.entry]);
    return;
  }
  if (!found.settled)
    return;
  kept_.push_back(Entry{paths_.emplace_back(listed), found.identity, found.md5});
  changed_ = true;
}

void Md5Cache::end_pass() {
  sort_by_path(kept_);
  changed_ = changed_ || kept_.size() != entries_.size();  // entries not kept are forgotten
  entries_.swap(kept_);
  kept_.clear();
  passed_ = true;
}

bool Md5Cache::write(const std::string &file) const {
  if (!passed_ || !changed_)
    return true;
  std::string text(header);
  text += '\0';
  text.reserve(entries_.size() * 128);
  for (const Entry &entry : entries_) {
    text.append(entry.md5.begin(), entry.md5.end());
    text += ' ';
    append_number(text, entry.identity.device);
    append_number(text, entry.identity.inode);
    append_number(text, entry.identity.size);
    append_number(text, entry.identity.modified_s);
    append_number(text, entry.identity.modified_ns);
    append_number(text, entry.identity.changed_s);
    append_number(text, entry.identity.changed_ns);
    text += entry.path;
    text += '\0';
  }
  // A cache cut short by a crash is no cache, and is made anew.
  return runtime::replace_state_file(file, text, runtime::Flush::not_needed);
}

const Md5Cache::Entry *Md5Cache::find(std::string_view listed) const {
  auto before = [](const Entry &entry, std::string_view path) { return entry.path < path; };
  auto entry = std::lower_bound(entries_.begin(), entries_.end(), listed, before);
  return entry != entries_.end() && entry->path == listed ? &*entry : nullptr;
}

void Md5Cache::sort_by_path(std::vector<Entry> &entries) {
  auto by_path = [](const Entry &a, const Entry &b) { return a.path < b.path; };
  // The list, and so a pass over it, is mostly in order already.
  if (!std::is_sorted(entries.begin(), entries.end(), by_path))
    std::stable_sort(entries.begin(), entries.end(), by_path);
  auto same_path = [](const Entry &a, const Entry &b) { return a.path == b.path; };
  entries.erase(std::unique(entries.begin(), entries.end(), same_path), entries.end());
}

}  // namespace packages
