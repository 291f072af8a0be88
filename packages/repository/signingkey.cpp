/*
 * Finds the one key in the signing home, or makes it, and ties the life of gpg's agent to a
 * SigningAgent object. The home is checked first, and gpg is run on it only when root_place finds
 * it ready. A listing without keys leads to a new key and a second listing, which supplies its
 * fingerprint. Each way out without a key fills either refusal or fault and leaves the fingerprint
 * empty.
 */
#include "packages/repository/signingkey.hpp"

#include <sys/utsname.h>
#include <vector>

#include "packages/repository/rootplace.hpp"
#include "runtime/console.hpp"
#include "runtime/gnupg.hpp"
#include "runtime/privatedir.hpp"

namespace packages {


SigningAgent::SigningAgent(std::string home) : home_(std::move(home)) {
  guard_.guard([this] { runtime::stop_agent(home_); });
}

SigningAgent::~SigningAgent() { runtime::stop_agent(home_); }

std::string signing_user_id() {
  struct utsname names;
  std::string host = ::uname(&names) == 0 ? names.nodename : "localhost";
  return "pkgkiln package repository on " + host;
}

SigningKey signing_key(const std::string &home, const std::string &workdir) {
  SigningKey key;
  RootPlace place = root_place(home, 0700);
  if (place.state == RootPlace::State::refused) {
    key.refusal = place_refusal(home);
    return key;
  }
  if (place.state == RootPlace::State::failed) {
    key.fault = place.fault;
    return key;
  }
  std::optional<std::vector<std::string>> fingerprints;
  {
    runtime::PrivateDirectory listing(workdir, "gnupg.");
    fingerprints = runtime::home_fingerprints(home, listing.path());
  }
  // A home with no keyring yet lists nothing and says so by failing.
  if (!fingerprints || fingerprints->empty()) {
    if (!runtime::make_signing_key(home, signing_user_id())) {
      key.fault = "gpg could not make the signing key";
      return key;
    }
    runtime::PrivateDirectory listing(workdir, "gnupg.");
    fingerprints = runtime::home_fingerprints(home, listing.path());
    // Said only once the new key has been read back, as the line gives its fingerprint.
    if (fingerprints && fingerprints->size() == 1)
      runtime::console_line("Made the package repository's signing key " + fingerprints->front() +
                            "; other machines pin this fingerprint.");
  }
  if (!fingerprints || fingerprints->empty()) {
    key.fault = "gpg cannot read the signing key in " + home;
    return key;
  }
  // Other machines pin a single fingerprint, so with several keys none is picked.
  if (fingerprints->size() != 1) {
    key.fault = home + " holds more than one key";
    return key;
  }
  key.fingerprint = fingerprints->front();
  return key;
}

}  // namespace packages
