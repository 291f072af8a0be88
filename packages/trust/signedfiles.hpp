// Files of one name (slack-desc) that commands show rather than build,
// each believed only when its content is what the branch's signed
// checksum list gives for it.
//
// The list's signature is checked once (one gpgv), at the latest when the
// first file is asked about, and its lines for files of that name are kept
// for the rest.
// A branch without a signed list, or whose list does not verify, proves no
// file: on such a branch (14.0 among them) recipes are proven only one by
// one against their signed archives, when they are built.
#pragma once

#include <optional>
#include <string>

#include "packages/trust/signedlist.hpp"

namespace packages {

class SignedFiles {
public:
  SignedFiles(std::string ROOTDIR, std::string V, std::string file_name);

  // Checks the list's signature and reads the list, the first time only;
  // gives() does so itself when it has not been done.
  void check_list();

  // Whether the signed list gives md5 (in lower case, as text_md5 gives it)
  // for the file PATH of the branch ("CATEGORY/NAME/slack-desc").
  bool gives(const std::string &PATH, const std::string &md5);

private:
  std::string ROOTDIR_;
  std::string V_;
  std::string file_name_;
  std::optional<ChecksumIndex> list_;  // the verified list, once checked
  bool checked_ = false;
};

}  // namespace packages
