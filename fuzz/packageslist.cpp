// PACKAGES.TXT as packages/repository/packageslist.hpp reads it back,
// against the writer: what is read, written again and read once more is
// what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.hpp"
#include "packages/repository/packageslist.hpp"

// Entries read from the input are first checked one by one for bytes their fields must not hold,
// then written out and read again. The two readings are compared rather than the texts, so input
// that yields no entry does not matter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<packages::PackageEntry> entries = packages::read_packages_txt(text);
  for (const packages::PackageEntry &entry : entries) {
    PROPERTY(entry.FILE.find('\n') == std::string::npos);
    PROPERTY(entry.LOCATION.find('\n') == std::string::npos);
    for (const std::string &name : entry.required)
      PROPERTY(!name.empty() && name.find(',') == std::string::npos &&
               name.find('\n') == std::string::npos);
  }
  // The date is a fixed text, so an input gives the same result on every run.
  std::vector<packages::PackageEntry> again =
      packages::read_packages_txt(packages::packages_txt("Mon Jan  6 12:00:05 UTC 2025", entries));
  // Equal counts come first, since the loop below indexes both lists with the same i.
  PROPERTY(again.size() == entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PROPERTY(again[i].FILE == entries[i].FILE);
    PROPERTY(again[i].LOCATION == entries[i].LOCATION);
    PROPERTY(again[i].required == entries[i].required);
  }
  return 0;
}
