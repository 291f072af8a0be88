/*
 * Keeps a keyring pinned to a single key by comparing the fingerprints gpg lists in it with the
 * expected one. have_repository_key first tests the keyring in place; when that is missing or
 * fails, fetch_pinned_key downloads and imports into a private directory, applies the same test
 * there and renames the result into place.
 */
#include "packages/trust/repositorykey.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "runtime/console.hpp"
#include "runtime/gnupg.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/shell.hpp"

namespace packages {

namespace {

constexpr std::string_view KEYWGETBIN = "wget -q -O ";

bool exists(const std::string &path) {
  // lstat does not follow links, so a dangling link counts as present and goes through the key
  // check instead of passing for a missing keyring.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether path is a regular file with something in it.
bool has_content(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Whether gpg listed exactly one primary key, with fingerprint.
bool only_the_key(const std::optional<std::vector<std::string>> &fingerprints,
                  const std::string &fingerprint) {
  // The size is tested before the first element is read, so an empty listing gives false; two keys
  // fail even when one is right.
  return fingerprints && fingerprints->size() == 1 && (*fingerprints)[0] == fingerprint;
}

}  // namespace

std::string keyring_of(const std::string &ROOTDIR) { return ROOTDIR + "/" + std::string(keyring_name); }

bool keyring_holds_only(const std::string &workdir, const std::string &keyring,
                        const std::string &fingerprint) {
  if (!exists(keyring))
    return false;
  runtime::PrivateDirectory home(workdir, "gnupg.");
  return only_the_key(runtime::primary_fingerprints(home.path(), keyring), fingerprint);
}

KeyFetch fetch_pinned_key(const std::string &workdir, const std::string &key_url,
                          const std::string &fingerprint, const std::string &keyring) {
  runtime::PrivateDirectory home(workdir, "gnupg.");
  std::string key = home.path() + "/GPG-KEY";
  std::string imported = home.path() + "/" + std::string(keyring_name);
  bool fetched = runtime::command_succeeded(runtime::run_command(
      std::string(KEYWGETBIN) + runtime::shell_word(key) + " " + runtime::shell_word(key_url)));
  if (!fetched || !has_content(key))
    return KeyFetch::download_failed;
  runtime::import_keys(home.path(), imported, key);
  // What the keyring now holds decides: a download with the right key and a second one is refused.
  if (!only_the_key(runtime::primary_fingerprints(home.path(), imported), fingerprint))
    return KeyFetch::not_the_key;
  // rename replaces an existing keyring in one step, but only within one file system, so workdir
  // and keyring must share one.
  if (::rename(imported.c_str(), keyring.c_str()) != 0)
    runtime::io_failure(errno);
  return KeyFetch::kept;
}

bool have_repository_key(const std::string &ROOTDIR, const std::string &key_url,
                         const std::string &fingerprint) {
  std::string keyring = keyring_of(ROOTDIR);
  if (exists(keyring)) {
    if (keyring_holds_only(ROOTDIR, keyring, fingerprint))
      return true;
    runtime::console_line("The keyring in " + ROOTDIR +
                          " does not hold the repository key alone; fetching the key again.");
    // Removed before the fetch, so a failed download leaves no keyring rather than the rejected
    // one.
    if (std::remove(keyring.c_str()) != 0)
      runtime::io_failure(errno);
  }
  switch (fetch_pinned_key(ROOTDIR, key_url, fingerprint, keyring)) {
  case KeyFetch::kept:
    return true;
  case KeyFetch::download_failed:
    runtime::console_line("Download of the key from " + key_url + " failed.");
    return false;
  case KeyFetch::not_the_key:
    runtime::console_line("The key from " + key_url + " is not the repository key.");
    return false;
  }
  return false;
}

}  // namespace packages
