// The trust anchor: the address the repository's key is fetched from and
// the fingerprint it must have. Both are build settings
// (PKGKILN_KEY_URL, PKGKILN_KEY_FINGERPRINT); cli/trustanchor.cpp is
// compiled into each pkgkiln executable with that executable's own values.
#pragma once

#include <string_view>

namespace cli {

extern const std::string_view key_url;
// 40 hexadecimal digits in capitals.
extern const std::string_view key_fingerprint;

}  // namespace cli
