/*
 * Compares a file's MD5 with the verified list, which is loaded at the first question and kept for
 * later ones.
 */
#include "packages/trust/signedfiles.hpp"

#include "packages/trust/branchlist.hpp"

namespace packages {

SignedFiles::SignedFiles(std::string ROOTDIR, std::string V, std::string file_name)
    : ROOTDIR_(std::move(ROOTDIR)), V_(std::move(V)), file_name_(std::move(file_name)) {}

void SignedFiles::check_list() {
  if (checked_)
    return;
  // Set before the attempt, so a list that does not verify is not tried again.
  checked_ = true;
  if (std::optional<ChecksumList> list = verified_checksum_list(ROOTDIR_, V_, file_name_))
    list_.emplace(*list);
}

bool SignedFiles::gives(const std::string &PATH, const std::string &md5) {
  check_list();
  const std::string *listed = list_ ? list_->md5_of(PATH) : nullptr;
  return listed != nullptr && *listed == md5;
}

}  // namespace packages
