/*
 * Decides whether the checksum list of a branch can be believed, from its signature and from the
 * signing time kept by an earlier sync. list_signed_at checks the signature but not its age;
 * verified_checksum_list adds the age check and gives up the parsed list unless both pass.
 * has_verified_copy checks no signature itself: it goes by the kept time and by whether a
 * signature block is present.
 */
#include "packages/trust/branchlist.hpp"

#include <sys/stat.h>

#include "packages/branch/recipefiles.hpp"
#include "packages/trust/repositorykey.hpp"
#include "packages/trust/signingtime.hpp"
#include "runtime/gnupg.hpp"
#include "runtime/jobs.hpp"
#include "runtime/linereader.hpp"

namespace packages {

namespace {

constexpr std::string_view list_name = "CHECKSUMS.md5";
constexpr std::string_view signature_name = "CHECKSUMS.md5.asc";
constexpr std::string_view signature_block = "-----BEGIN PGP SIGNATURE-----";

}  // namespace

bool has_signed_list(const std::string &branch, const std::string &V) {
  std::string signature = branch + "/" + std::string(signature_name);
  // Finding the block only shows that there is something to check; a bad signature passes here and
  // fails in list_signed_at.
  return V != unsigned_release && is_plain_file(signature) &&
         runtime::read_whole_file(signature).find(signature_block) != std::string::npos;
}

std::optional<std::int64_t>
list_signed_at(const std::string &ROOTDIR, const std::string &branch,
               const std::function<void(const std::string &)> &meanwhile) {
  std::string list = branch + "/" + std::string(list_name);
  std::string signature = branch + "/" + std::string(signature_name);
  if (!is_plain_file(list) || !is_plain_file(signature))
    return std::nullopt;
  std::string text = runtime::read_whole_file(list);
  std::optional<std::int64_t> signed_at;
  // The callback runs whatever the signature turns out to be, so callers must drop what it
  // produced when the result is empty. signed_at is written by the other task and read only after
  // run_alongside returns.
  runtime::run_alongside([&] { meanwhile(text); }, [&] {
    signed_at = runtime::good_signature_time(ROOTDIR, keyring_of(ROOTDIR), signature, list);
  });
  return signed_at;
}

std::optional<std::int64_t> kept_time_of(const std::string &ROOTDIR, const std::string &V) {
  return V == unsigned_release ? std::nullopt
                               : kept_signing_time(signing_time_file(ROOTDIR, V));
}

std::optional<ChecksumList> verified_checksum_list(const std::string &ROOTDIR,
                                                   const std::string &V,
                                                   std::string_view file_name) {
  std::string branch = ROOTDIR + "/" + V;
  if (!has_signed_list(branch, V))
    return std::nullopt;
  ChecksumList list;
  std::optional<std::int64_t> signed_at =
      list_signed_at(ROOTDIR, branch, [&](const std::string &text) {
        list = read_checksum_list(text, file_name);
      });
  // A list signed before the one sync last verified is an older copy: it
  // proves nothing, here as at install.
  if (!signed_at || is_older_copy(*signed_at, kept_time_of(ROOTDIR, V)))
    return std::nullopt;
  return list;
}

bool has_verified_copy(const std::string &ROOTDIR, const std::string &V) {
  std::string branch = ROOTDIR + "/" + V;
  struct stat st;
  if (::stat(branch.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  // A kept time is enough even if the signature file has since gone. With a signature block
  // present but no kept time, the answer is false.
  return kept_time_of(ROOTDIR, V) || !has_signed_list(branch, V);
}

}  // namespace packages
