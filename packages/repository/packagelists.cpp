/*
 * Fetches another machine's package lists, checks them and keeps those that pass.
 * sync_package_lists settles the keyring first, since check_lists judges the signature by it, then
 * downloads into a private directory, checks the lists there, renames them into place and last
 * stores the signing time. verified_package_lists runs the same check on the kept lists, without
 * downloading or printing.
 */
#include "packages/repository/packagelists.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include "packages/trust/checksum.hpp"
#include "packages/trust/repositorykey.hpp"
#include "packages/trust/signingtime.hpp"
#include "runtime/console.hpp"
#include "runtime/gnupg.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/linereader.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/shell.hpp"

namespace packages {

namespace {

using runtime::console_line;

// Quiet, and nowhere but where the address says.
constexpr std::string_view PACKAGEWGETBIN = "wget -q --max-redirect=0 -O ";
constexpr std::string_view key_name = "GPG-KEY";
constexpr std::string_view list_name = "CHECKSUMS.md5";
constexpr std::string_view signature_name = "CHECKSUMS.md5.asc";
constexpr std::string_view packages_name = "PACKAGES.TXT";
// The lists in the order they are put in place: the signed list last.
constexpr std::string_view list_names[] = {packages_name, list_name, signature_name};

// "/" counts as kept, so the separators in CATEGORY/NAME/FILE reach the address unchanged.
bool is_kept_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::string keyring_in(const std::string &dir) { return dir + "/" + std::string(keyring_name); }

// The kept signing time's file: one per key, so that a key pinned anew
// starts with no time of another's.
std::string time_file(const ServerPlaces &places) {
  return signing_time_file(lists_directory(places.ROOTDIR), places.PACKAGES_KEY);
}

// Makes ROOTDIR/packages, mode 0700, when it is missing.
void make_lists_directory(const std::string &dir) {
  // Once the directory exists mkdir fails with EEXIST, so that one error counts as success.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    runtime::io_failure(errno);
}

// The repository key's pin rule for the package repository's keyring.
bool have_package_key(const ServerPlaces &places) {
  std::string dir = lists_directory(places.ROOTDIR);
  std::string keyring = keyring_in(dir);
  std::string key_url = served_url(places.PACKAGES_URL, key_name);
  struct stat st;
  // lstat also finds a symbolic link whose target is missing. With no keyring at all, the key is
  // fetched without the line about fetching it again.
  if (::lstat(keyring.c_str(), &st) == 0) {
    if (keyring_holds_only(places.ROOTDIR, keyring, places.PACKAGES_KEY))
      return true;
    console_line("The keyring in " + dir +
                 " does not hold the package repository's key alone; fetching the key again.");
    // Removed before the fetch, so that a failed download does not leave the rejected keyring in
    // place.
    if (std::remove(keyring.c_str()) != 0)
      runtime::io_failure(errno);
  }
  switch (fetch_pinned_key(places.ROOTDIR, key_url, places.PACKAGES_KEY, keyring)) {
  case KeyFetch::kept:
    return true;
  case KeyFetch::download_failed:
    console_line("Download of the package repository's key from " + key_url + " failed.");
    return false;
  case KeyFetch::not_the_key:
    console_line("The key from " + key_url + " is not the package repository's key.");
    return false;
  }
  return false;
}

// Downloads the three lists into dir, side by side; whether each arrived.
bool fetch_lists(const ServerPlaces &places, const std::string &dir) {
  std::vector<std::string> commands;
  for (std::string_view name : list_names)
    commands.push_back(download_command(served_url(places.PACKAGES_URL, name),
                                        dir + "/" + std::string(name)));
  std::vector<int> statuses = runtime::run_commands(commands, commands.size());
  // statuses[i] is matched with list_names[i], which relies on run_commands giving the statuses in
  // the order of the commands.
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    if (!download_arrived(statuses[i], dir + "/" + std::string(list_names[i])))
      return false;
  }
  return true;
}

// What the check of the lists in one directory found.
struct ListsCheck {
  enum class Outcome { verified, bad_signature, older_copy, packages_differ };
  // Starting from bad_signature makes the early returns refuse the lists: a missing CHECKSUMS.md5
  // or PACKAGES.TXT is reported as a failed signature check.
  Outcome outcome = Outcome::bad_signature;
  std::int64_t signed_at = 0;        // with verified and older_copy
  std::optional<std::int64_t> kept;  // the kept signing time, if any
  PackageLists lists;                // with verified
};

// Checks the lists in dir by the package repository's keyring and the
// kept time; says nothing.
ListsCheck check_lists(const ServerPlaces &places, const std::string &dir) {
  ListsCheck check;
  check.kept = kept_signing_time(time_file(places));
  std::string list = dir + "/" + std::string(list_name);
  std::optional<std::string> list_text = runtime::read_plain_file(list);
  std::optional<std::string> packages_text =
      runtime::read_plain_file(dir + "/" + std::string(packages_name));
  if (!list_text || !packages_text)
    return check;
  std::optional<std::int64_t> signed_at =
      runtime::good_signature_time(places.ROOTDIR, keyring_in(lists_directory(places.ROOTDIR)),
                                   dir + "/" + std::string(signature_name), list);
  if (!signed_at)
    return check;
  // Stored before the age test because report_lists prints it for an older copy as well.
  check.signed_at = *signed_at;
  if (is_older_copy(*signed_at, check.kept)) {
    check.outcome = ListsCheck::Outcome::older_copy;
    return check;
  }
  // The signature covers the checksum list alone; PACKAGES.TXT is tied to it by the MD5 listed
  // under its name, so a list without that entry is refused too.
  ChecksumIndex checksums(read_checksum_list(*list_text));
  const std::string *listed = checksums.md5_of(std::string(packages_name));
  std::optional<std::string> md5 = text_md5(*packages_text);
  if (listed == nullptr || !md5 || *md5 != *listed) {
    check.outcome = ListsCheck::Outcome::packages_differ;
    return check;
  }
  // Parses the very text whose MD5 was compared, not a second reading of the file.
  check.lists = PackageLists{read_packages_txt(*packages_text), std::move(checksums)};
  check.outcome = ListsCheck::Outcome::verified;
  return check;
}

// Tells what check found; false for anything but verified.
bool report_lists(const ListsCheck &check) {
  switch (check.outcome) {
  case ListsCheck::Outcome::bad_signature:
    console_line("The package repository's signature check failed.");
    return false;
  case ListsCheck::Outcome::older_copy:
    // Reading *check.kept relies on is_older_copy being true only when a time was kept.
    console_line("The package repository's list was signed on " + utc_time_text(check.signed_at) +
                 ", before the one verified on " + utc_time_text(*check.kept) +
                 "; refusing an older copy.");
    return false;
  case ListsCheck::Outcome::packages_differ:
    console_line("The package repository's PACKAGES.TXT does not match its signed checksum list.");
    return false;
  case ListsCheck::Outcome::verified:
    break;
  }
  return true;
}

}  // namespace

std::string lists_directory(const std::string &ROOTDIR) { return ROOTDIR + "/packages"; }

std::string served_url(std::string_view PACKAGES_URL, std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // No "/" is put between the two parts, so PACKAGES_URL must end with one.
  std::string url(PACKAGES_URL);
  for (unsigned char c : path) {
    if (is_kept_byte(c)) {
      url += static_cast<char>(c);
    } else {
      // The high and the low half of the byte each give a digit: a space, 0x20, becomes "%20". As
      // c is unsigned, c >> 4 stays within 0 to 15 for bytes above 0x7F too.
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

std::string download_command(const std::string &url, const std::string &file) {
  return std::string(PACKAGEWGETBIN) + runtime::shell_word(file) + " " + runtime::shell_word(url);
}

bool download_arrived(int status, const std::string &file) {
  // With -O, wget can leave an empty file behind a failed download, so the file's presence alone
  // proves nothing. lstat does not follow links, so a symbolic link is not taken for a regular
  // file.
  struct stat st;
  return runtime::command_succeeded(status) && ::lstat(file.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode) && st.st_size > 0;
}

bool sync_package_lists(const ServerPlaces &places) {
  std::string dir = lists_directory(places.ROOTDIR);
  make_lists_directory(dir);
  if (!have_package_key(places))
    return false;
  // Made inside dir so that the renames below stay on one file system; rename cannot cross to
  // another.
  runtime::PrivateDirectory fetched(dir, "fetch.");
  if (!fetch_lists(places, fetched.path())) {
    console_line("The package repository's lists could not be fetched.");
    return false;
  }
  ListsCheck check = check_lists(places, fetched.path());
  if (!report_lists(check))
    return false;
  // A run that stops between two renames leaves old and new lists mixed. check_lists refuses them
  // where they differ, as with a new CHECKSUMS.md5 beside the old signature, until a later sync
  // replaces all three.
  for (std::string_view name : list_names) {
    std::string file(name);
    if (::rename((fetched.path() + "/" + file).c_str(), (dir + "/" + file).c_str()) != 0)
      runtime::io_failure(errno);
  }
  // Stored after the renames: a newer time saved first would make the lists still in place count
  // as an older copy if the run stopped in between. An equal time needs no write.
  if (!check.kept || check.signed_at > *check.kept)
    keep_signing_time(time_file(places), check.signed_at);
  console_line("Package repository: " + std::to_string(check.lists.packages.size()) +
               " packages, signed on " + utc_time_text(check.signed_at) + ".");
  return true;
}

std::optional<PackageLists> verified_package_lists(const ServerPlaces &places) {
  std::string dir = lists_directory(places.ROOTDIR);
  // Tested against the present PACKAGES_KEY, so after that setting changes the kept lists give
  // nothing until sync has fetched the new key.
  if (!keyring_holds_only(places.ROOTDIR, keyring_in(dir), places.PACKAGES_KEY))
    return std::nullopt;
  ListsCheck check = check_lists(places, dir);
  if (check.outcome != ListsCheck::Outcome::verified)
    return std::nullopt;
  // A member of a local is not moved on return by itself; without std::move every entry would be
  // copied.
  return std::move(check.lists);
}

}  // namespace packages
