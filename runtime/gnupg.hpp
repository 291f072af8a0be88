// GnuPG's two programs, run through the shell runner: gpg to import a key
// into a keyring and list that keyring's keys, gpgv to check a detached
// signature against a keyring.
//
// A signing home is the one exception to the rules below: a GnuPG home of
// its own that holds a secret key (made here, RSA 4096, signing only, no
// expiry, no passphrase) and whose agent signs with it. gpg runs there
// --batch with that home's own keyrings; the agent it starts is stopped
// again with gpgconf (stop_agent) by whoever signs.
//
// Neither reads root's own keyrings, options or agent: each command gets a
// private home directory (--homedir, made and removed here, inside the
// directory given), the keyring file alone (--no-default-keyring --keyring
// FILE for gpg; --keyring FILE for gpgv, which then reads no other), and gpg
// runs --batch and --no-autostart, so it starts no agent. Keyrings are
// OpenPGP keyring files ("gnupg-ring:"), which gpgv reads. Every path is one
// shell word; what the programs print goes to /dev/null, as the caller
// says in its own words what the result means, and what is read of it
// (gpgv's status lines, gpg's listing) into a file in the private home.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// When gpgv finds signature to be a good signature of data by a key of
// keyring: the time the signature was made, in seconds since 1970 (UTC), as
// gpgv's status says it (valid_signature_time); otherwise nothing. The
// private home is made inside workdir.
std::optional<std::int64_t> good_signature_time(const std::string &workdir,
                                                const std::string &keyring,
                                                const std::string &signature,
                                                const std::string &data);

// The creation time of the good signature that the status lines of gpgv
// (--status-fd) report: the third field of the "[GNUPG:] VALIDSIG" line,
// seconds since 1970 or the ISO 8601 form YYYYMMDDTHHMMSS (UTC); the latest
// when there are several. Nothing without such a line.
std::optional<std::int64_t> valid_signature_time(std::string_view status);

// Imports the keys of key_file (armoured or not) into keyring, which is
// made when missing; gpg's home is home. gpg's status is no answer: it
// fails an import that went well when it cannot ask an agent about secret
// keys (which there never are here), so only a listing of the keyring
// tells what it holds.
void import_keys(const std::string &home, const std::string &keyring, const std::string &key_file);

// The fingerprints of the primary keys of keyring, in capitals, as gpg
// lists them; nothing when gpg fails. The listing is written into home.
std::optional<std::vector<std::string>> primary_fingerprints(const std::string &home,
                                                             const std::string &keyring);

// The primary keys' fingerprints of a listing made with --with-colons
// --fixed-list-mode: for each "pub" record, the first "fpr" record after it.
std::vector<std::string> listed_primary_fingerprints(std::string_view listing);

// The same check for many signatures at once: for each (signature, data)
// pair, whether gpgv finds a good signature of data by a key of keyring.
// The checks run side by side, as many as there are processors; the
// private home, made inside workdir, serves them all.
struct SignedFile {
  std::string signature;
  std::string data;
};
std::vector<bool> good_signatures(const std::string &workdir, const std::string &keyring,
                                  const std::vector<SignedFile> &files);

// Makes a key in the signing home: RSA 4096, for signing only, no expiry,
// no passphrase, with user_id. Whether gpg says it made it.
bool make_signing_key(const std::string &home, const std::string &user_id);

// The fingerprints of the primary keys of the signing home's own keyring,
// as primary_fingerprints gives them; the listing is written into
// listing_dir. gpg starts no agent for it.
std::optional<std::vector<std::string>> home_fingerprints(const std::string &home,
                                                          const std::string &listing_dir);

// Writes the public key of fingerprint in the signing home into file,
// ASCII-armoured or as an OpenPGP keyring (which gpgv reads); whether gpg
// ended well and wrote something.
enum class KeyForm { armoured, keyring };
bool export_public_key(const std::string &home, const std::string &fingerprint,
                       const std::string &file, KeyForm form);

// Starts the agent of the signing home, so that signatures made side by
// side do not each start one.
void launch_agent(const std::string &home);

// Writes the ASCII-armoured detached signature of data by the key
// fingerprint of the signing home into signature (replacing a file of that
// name); whether gpg ended well.
bool sign_detached(const std::string &home, const std::string &fingerprint,
                   const std::string &data, const std::string &signature);

// The commands of sign_detached for several files, run side by side; for
// each whether it ended well.
std::vector<bool> sign_detached(const std::string &home, const std::string &fingerprint,
                                const std::vector<SignedFile> &files);

// Stops the agent of the signing home, if one runs.
void stop_agent(const std::string &home);

}  // namespace runtime
