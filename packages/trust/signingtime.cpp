#include "packages/trust/signingtime.hpp"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <string_view>

#include "runtime/iofailure.hpp"
#include "runtime/statefile.hpp"

namespace packages {

std::string signing_time_file(const std::string &ROOTDIR, const std::string &V) {
  return ROOTDIR + "/" + V + ".signed";
}

std::optional<std::int64_t> kept_signing_time(const std::string &file) {
  std::optional<std::string> text = runtime::read_state_file(file);
  if (!text) {
    if (errno != ENOENT)
      runtime::io_failure(errno);
    return std::nullopt;
  }
  std::string_view line = *text;
  if (!line.ends_with('\n'))
    return std::nullopt;
  line.remove_suffix(1);
  std::int64_t seconds = 0;
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), seconds);
  if (line.empty() || line[0] == '-' || error != std::errc() || end != line.data() + line.size())
    return std::nullopt;
  return seconds;
}

void keep_signing_time(const std::string &file, std::int64_t signed_at) {
  if (!runtime::replace_state_file(file, std::to_string(signed_at) + "\n",
                                   runtime::Flush::to_disk))
    runtime::io_failure(errno);
}

bool is_older_copy(std::int64_t signed_at, const std::optional<std::int64_t> &kept) {
  return kept && signed_at < *kept;
}

std::string utc_time_text(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  struct tm parts;
  char text[64];
  // gmtime_r fails only for a year beyond int, which no signature has.
  if (gmtime_r(&time, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
    return std::to_string(seconds);
  return text;
}

}  // namespace packages
