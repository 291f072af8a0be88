#include "packages/trust/checksum.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace packages {

namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

struct FileClose {
  void operator()(const int *fd) const {
    (void)::close(*fd);  // opened for reading only: nothing to lose
  }
};

// Feeds the whole of fd into ctx; false on a read error.
bool digest_all(int fd, EVP_MD_CTX *ctx) {
  char block[65536];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n == 0)
      return true;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 || EVP_DigestUpdate(ctx, block, static_cast<size_t>(n)) != 1)
      return false;
  }
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

// libcrypto's MD5, fetched once for the whole run: a fetch at every digest
// would look it up anew, under a lock that digests on several threads
// (runtime/jobs.hpp) would wait for. nullptr when libcrypto cannot give it.
const EVP_MD *md5_method() {
  static const EVP_MD *method = [] {
    // MD5 needs no configuration file, and one naming modules to load would
    // make the static binary load shared code: libcrypto reads none.
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1)
      return static_cast<EVP_MD *>(nullptr);
    return EVP_MD_fetch(nullptr, "MD5", nullptr);  // kept to the end of the run
  }();
  return method;
}

// A digest context set up for MD5; empty when libcrypto cannot give one.
Digest new_md5() {
  const EVP_MD *method = md5_method();
  if (method == nullptr)
    return nullptr;
  Digest ctx(EVP_MD_CTX_new());
  if (ctx && EVP_DigestInit_ex(ctx.get(), method, nullptr) != 1)
    ctx.reset();
  return ctx;
}

// What was fed into ctx, as lower-case hexadecimal.
std::optional<std::string> hex_digest(EVP_MD_CTX *ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &size) != 1)
    return std::nullopt;
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

}  // namespace

std::optional<std::string> file_md5(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return std::nullopt;
  std::unique_ptr<const int, FileClose> closer(&fd);
  return descriptor_md5(fd);
}

std::optional<std::string> descriptor_md5(int fd) {
  Digest ctx = new_md5();
  if (!ctx || !digest_all(fd, ctx.get()))
    return std::nullopt;
  return hex_digest(ctx.get());
}

std::optional<std::string> text_md5(std::string_view content) {
  Digest ctx = new_md5();
  if (!ctx || EVP_DigestUpdate(ctx.get(), content.data(), content.size()) != 1)
    return std::nullopt;
  return hex_digest(ctx.get());
}

struct Md5Digest::Context {
  Digest ctx;
};

Md5Digest::Md5Digest() : context_(new Context{new_md5()}) { failed_ = !context_->ctx; }

Md5Digest::~Md5Digest() = default;

void Md5Digest::update(std::string_view bytes) {
  if (!failed_ && EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()) != 1)
    failed_ = true;
}

std::optional<std::string> Md5Digest::finish() {
  if (failed_)
    return std::nullopt;
  failed_ = true;  // a context is finished once
  return hex_digest(context_->ctx.get());
}

bool same_checksum(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

}  // namespace packages
