// The MD5 checksum of a downloaded source archive, or of a file of the
// local copy, read here or already read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace packages {

// The MD5 of the file at path in lower-case hexadecimal; nothing when the
// file cannot be read.
std::optional<std::string> file_md5(const std::string &path);

// The MD5 of what remains to be read from fd, in the same form; nothing
// when a read fails.
std::optional<std::string> descriptor_md5(int fd);

// The MD5 of content in lower-case hexadecimal; nothing when libcrypto
// fails.
std::optional<std::string> text_md5(std::string_view content);

// An MD5 fed piece by piece, for bytes that are checked as they pass on
// to somewhere else.
class Md5Digest {
public:
  Md5Digest();
  ~Md5Digest();
  Md5Digest(const Md5Digest &) = delete;
  Md5Digest &operator=(const Md5Digest &) = delete;

  void update(std::string_view bytes);
  // The MD5 of every byte fed in, in lower-case hexadecimal; nothing when
  // libcrypto failed at any point. Once only.
  std::optional<std::string> finish();

private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool failed_ = false;
};

// Whether the hexadecimal checksums a and b are the same, case ignored.
bool same_checksum(const std::string &a, const std::string &b);

}  // namespace packages
