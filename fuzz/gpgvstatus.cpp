// gpgv's status lines as runtime/gnupg.hpp reads the time of a good
// signature from them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/property.hpp"
#include "runtime/gnupg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string content(reinterpret_cast<const char *>(data), size);
  std::optional<std::int64_t> made = runtime::valid_signature_time(content);
  // A time is only ever read from a VALIDSIG line.
  if (content.find("[GNUPG:] VALIDSIG ") == std::string::npos)
    PROPERTY(!made);
  // Of several good signatures, the latest counts: one more line of a given
  // time gives the later of the two.
  for (std::int64_t added : {std::int64_t{0}, std::int64_t{1797872440}, std::int64_t{999999999999}}) {
    std::string more = content + "\n[GNUPG:] VALIDSIG F 2026-12-21 " + std::to_string(added) + " 0\n";
    std::optional<std::int64_t> both = runtime::valid_signature_time(more);
    PROPERTY(both && *both == (made && *made > added ? *made : added));
  }
  return 0;
}
