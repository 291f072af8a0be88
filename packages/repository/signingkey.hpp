// The signing key of the package repository: one RSA 4096 key for signing
// only, without expiry or passphrase (it is root's alone), with the user
// id "pkgkiln package repository on HOST" (HOST: the machine's node
// name), kept in its own GnuPG home (/etc/pkgkiln/signing, mode 0700,
// root's). It is made the first time it is needed; its secret part never
// leaves the home, and what is published is only the public key.
//
// The home must be such that only root can change it, and every directory
// above it (runtime/rootonly.hpp): a missing home is made only inside a
// parent of that kind.
#pragma once

#include <optional>
#include <string>

#include "runtime/termination.hpp"

namespace packages {

// While it lives, the signing home's gpg-agent may run; it is stopped when
// this goes, and also when the run ends early (an interrupt), so that no
// agent started for signing outlives the run.
class SigningAgent {
public:
  explicit SigningAgent(std::string home);
  ~SigningAgent();
  SigningAgent(const SigningAgent &) = delete;
  SigningAgent &operator=(const SigningAgent &) = delete;

private:
  // Made first: no signal ends the run before the agent is guarded.
  runtime::LeftoverGuard guard_;
  std::string home_;
};

struct SigningKey {
  std::string fingerprint;  // 40 hexadecimal digits, when there is the key
  // "Refusing HOME: it may be changed by others than root." when the home
  // is refused; empty otherwise.
  std::string refusal;
  // Why there is no key otherwise (the reason of a line that says so).
  std::string fault;
};

// The signing key in home: the one primary key its keyring holds, or one
// made now when it holds none ("Made the package repository's signing key
// FINGERPRINT; other machines pin this fingerprint." is said). gpg's
// listings go into private directories in workdir. The caller holds a
// SigningAgent of home.
SigningKey signing_key(const std::string &home, const std::string &workdir);

// "pkgkiln package repository on HOST".
std::string signing_user_id();

}  // namespace packages
