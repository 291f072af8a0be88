// The signed checksum list: what read_checksum_list keeps of any content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/property.hpp"
#include "packages/trust/signedlist.hpp"

namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The line md5sum writes for a file.
std::string md5sum_line(const packages::ListedFile &file) {
  std::string name;
  bool escaped = false;
  for (char c : file.path) {
    if (c == '\\' || c == '\n' || c == '\r') {
      escaped = true;
      name += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r";
    } else {
      name += c;
    }
  }
  return (escaped ? "\\" : "") + file.md5 + "  ./" + name + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view content(reinterpret_cast<const char *>(data), size);
  packages::ChecksumList list = packages::read_checksum_list(content);
  std::size_t lines = 1;
  for (char c : content)
    lines += c == '\n';
  PROPERTY(list.size() <= lines);
  std::string written;
  for (const packages::ListedFile &file : list) {
    PROPERTY(file.md5.size() == 32);
    for (char c : file.md5)
      PROPERTY(is_lower_hex(c));
    // A path inside the branch, named one way only.
    PROPERTY(!file.path.empty() && file.path.front() != '/' && file.path.back() != '/');
    std::string_view path = file.path;
    std::size_t at = 0;
    for (;;) {
      std::size_t slash = path.find('/', at);
      std::string_view part = path.substr(at, slash == path.npos ? slash : slash - at);
      PROPERTY(!part.empty() && part != "." && part != "..");
      if (slash == path.npos)
        break;
      at = slash + 1;
    }
    written += md5sum_line(file);
  }
  // md5sum's own lines for what was kept are read back as the same list.
  packages::ChecksumList again = packages::read_checksum_list(written);
  PROPERTY(again.size() == list.size());
  for (std::size_t i = 0; i < list.size() && i < again.size(); ++i)
    PROPERTY(again[i].path == list[i].path && again[i].md5 == list[i].md5);
  // The files of one name are those of the whole list with that last
  // component, in the same order.
  packages::ChecksumList named = packages::read_checksum_list(content, "slack-desc");
  std::size_t next = 0;
  for (const packages::ListedFile &file : list) {
    std::size_t slash = file.path.rfind('/');
    if (file.path.substr(slash == std::string::npos ? 0 : slash + 1) != "slack-desc")
      continue;
    PROPERTY(next < named.size() && named[next].path == file.path && named[next].md5 == file.md5);
    ++next;
  }
  PROPERTY(next == named.size());
  return 0;
}
