// The repository's key, kept in the keyring ROOTDIR/trustedkeys.gpg, which
// must hold that one key, with the fingerprint pkgkiln was built to trust.
//
// The pin check and the fetch serve any keyring pinned to one key. A
// keyring passes the check when gpg lists exactly one primary key in it,
// with the pinned fingerprint. A fetched key is imported into a keyring of
// a private GnuPG home first, and takes the pinned keyring's place only once
// that keyring passes: no other key is ever in a pinned keyring, not even
// for a moment.
#pragma once

#include <string>
#include <string_view>

namespace packages {

inline constexpr std::string_view keyring_name = "trustedkeys.gpg";

// ROOTDIR/trustedkeys.gpg.
std::string keyring_of(const std::string &ROOTDIR);

// Whether keyring is there and holds exactly one primary key, whose
// fingerprint is fingerprint. gpg's private home is made inside workdir.
bool keyring_holds_only(const std::string &workdir, const std::string &keyring,
                        const std::string &fingerprint);

// How a fetch of a pinned key ended.
enum class KeyFetch { kept, download_failed, not_the_key };

// Downloads the key at key_url with wget (into a private home inside
// workdir), imports it with gpg into a keyring of that home and, when that
// keyring passes the pin check, renames it to keyring; kept then. Nothing
// of the key stays otherwise: download_failed when wget failed or wrote
// nothing, not_the_key when the keyring holds anything but the one key.
KeyFetch fetch_pinned_key(const std::string &workdir, const std::string &key_url,
                          const std::string &fingerprint, const std::string &keyring);

// Makes sure the keyring of ROOTDIR holds exactly one primary key, whose
// fingerprint is fingerprint. A keyring that holds anything else is
// removed after "The keyring in ROOTDIR does not hold the repository key
// alone; fetching the key again."; then, as when it is missing, the key at
// key_url is fetched. When the download fails or gives nothing it says
// "Download of the key from URL failed.", when the key is another one "The
// key from URL is not the repository key."; in both cases nothing of it is
// kept, and it gives false.
bool have_repository_key(const std::string &ROOTDIR, const std::string &key_url,
                         const std::string &fingerprint);

}  // namespace packages
