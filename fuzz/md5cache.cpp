// The MD5 cache file as packages/trust/md5cache.hpp reads it.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <cstdlib>
#include <unistd.h>

#include "fuzz/property.hpp"
#include "packages/trust/md5cache.hpp"

namespace {

constexpr std::string_view header = "pkgkiln MD5 cache 1";

// One regular file under /tmp for every input, rewritten with each: the
// cache is read without following a link, which /proc/self/fd/N is.
std::string file_path = "/tmp/pkgkiln-fuzz-md5cache.XXXXXX";

void remove_file() { (void)unlink(file_path.c_str()); }  // at the end: nothing to keep

const std::string &regular_file_with(std::string_view content) {
  static const int fd = mkstemp(file_path.data());
  static const bool removed_at_exit = std::atexit(remove_file) == 0;
  PROPERTY(fd >= 0 && removed_at_exit);
  PROPERTY(ftruncate(fd, 0) == 0);
  PROPERTY(pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()));
  return file_path;
}

// Takes a decimal number of type Number and the blank after it from the
// front of text: digits, a minus sign before them only where signed is
// true, and a value the type holds.
template <typename Number>
bool take(std::string_view &text, bool is_signed) {
  std::size_t at = is_signed && !text.empty() && text[0] == '-' ? 1 : 0;
  std::size_t digits = at;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  if (digits == at || digits == text.size() || text[digits] != ' ')
    return false;
  Number value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
  if (error != std::errc() || end != text.data() + digits)
    return false;  // out of the type's range
  text.remove_prefix(digits + 1);
  return true;
}

// The path of a file's record; nothing for a record of another shape.
std::optional<std::string> record_path(std::string_view record) {
  if (record.size() < 33 || record[32] != ' ')
    return std::nullopt;
  for (char c : record.substr(0, 32)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return std::nullopt;
  }
  record.remove_prefix(33);
  if (!take<std::uint64_t>(record, false) || !take<std::uint64_t>(record, false))
    return std::nullopt;
  for (int i = 0; i < 5; ++i) {
    if (!take<std::int64_t>(record, true))
      return std::nullopt;
  }
  if (record.empty())
    return std::nullopt;
  return std::string(record);
}

// The paths of the records when content is wholly a cache.
std::optional<std::set<std::string>> cache_paths(std::string_view content) {
  if (!content.starts_with(header) || content.size() <= header.size() ||
      content[header.size()] != '\0')
    return std::nullopt;
  content.remove_prefix(header.size() + 1);
  std::set<std::string> paths;
  while (!content.empty()) {
    std::size_t end = content.find('\0');
    if (end == std::string_view::npos)
      return std::nullopt;
    std::optional<std::string> path = record_path(content.substr(0, end));
    if (!path)
      return std::nullopt;
    paths.insert(*path);
    content.remove_prefix(end + 1);
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view content(reinterpret_cast<const char *>(data), size);
  packages::Md5Cache cache = packages::Md5Cache::read(regular_file_with(content));
  // A file wholly in the cache's form gives an entry for each path it
  // names; any other file is an empty cache.
  std::optional<std::set<std::string>> paths = cache_paths(content);
  PROPERTY(cache.size() == (paths ? paths->size() : 0));
  return 0;
}
