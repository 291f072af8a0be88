/*
 * Gives sync_branch its key address and fingerprint, fixed at compile time.
 */
#include "cli/trustanchor.hpp"

namespace cli {

const std::string_view key_url = PKGKILN_KEY_URL;
const std::string_view key_fingerprint = PKGKILN_KEY_FINGERPRINT;

}  // namespace cli
