/*
 * Decides whether a package in the repository can stand in for a local build, and downloads it if
 * so. match_package works on the verified lists alone, fallback_line turns a failed match into the
 * line to say, and PackageServer::fetch runs both before it downloads the file and compares its
 * MD5. The lists are verified once for each PackageServer and shared by its callers. A step that
 * fails returns a fault and leaves path empty.
 */
#include "packages/repository/packageserver.hpp"

#include "packages/repository/repository.hpp"
#include "packages/trust/checksum.hpp"
#include "runtime/shell.hpp"

namespace packages {

namespace {

constexpr std::string_view tag = "sb";
constexpr std::string_view no_arch = "noarch";

// The entry of lists for FILE at LOCATION; nullptr when there is none.
const PackageEntry *entry_of(const PackageLists &lists, const std::string &FILE,
                             const std::string &LOCATION) {
  for (const PackageEntry &entry : lists.packages) {
    if (entry.FILE == FILE && entry.LOCATION == LOCATION)
      return &entry;
  }
  return nullptr;
}

std::string building(const std::string &NAME) { return "; building " + NAME + "."; }

}  // namespace

PackageMatch match_package(const PackageLists &lists, const WantedPackage &wanted) {
  PackageMatch match;
  if (!wanted.BUILD) {
    match.kind = PackageMatch::Kind::no_build;
    return match;
  }
  std::string LOCATION = wanted.CATEGORY + "/" + wanted.NAME;
  for (const std::string &ARCH : {wanted.ARCH, std::string(no_arch)}) {
    // With NAME foo, VERSION 1.2, ARCH x86_64 and BUILD 1 the first round looks for
    // foo-1.2-x86_64-1sb.tgz, the second for foo-1.2-noarch-1sb.tgz.
    std::string FILE = wanted.NAME + "-" + wanted.VERSION + "-" + ARCH + "-" + *wanted.BUILD +
                       std::string(tag) + ".tgz";
    // A file name holds no "/": a VERSION with one names no package file.
    if (FILE.find('/') == std::string::npos && entry_of(lists, FILE, LOCATION) != nullptr) {
      match.FILE = FILE;
      match.LOCATION = LOCATION;
      // The first file listed settles the choice: when the one for ARCH turns out unsigned or
      // built with other options, noarch is not tried.
      break;
    }
  }
  if (match.FILE.empty())
    return match;
  const std::string *md5 = lists.checksums.md5_of(LOCATION + "/" + match.FILE);
  const std::string *options_md5 = lists.checksums.md5_of(LOCATION + "/" + match.FILE + ".options");
  if (md5 == nullptr || options_md5 == nullptr) {
    match.kind = PackageMatch::Kind::not_signed;
    return match;
  }
  // The MD5 is taken over the text this machine's options would make, so their order counts as
  // well as their values. When no MD5 can be made the result is other_options, which leads to a
  // build.
  std::optional<std::string> wanted_md5 = text_md5(options_lines(wanted.options));
  if (!wanted_md5 || *wanted_md5 != *options_md5) {
    match.kind = PackageMatch::Kind::other_options;
    return match;
  }
  match.kind = PackageMatch::Kind::found;
  match.md5 = *md5;
  return match;
}

std::string fallback_line(const PackageMatch &match, const WantedPackage &wanted) {
  const std::string &NAME = wanted.NAME;
  switch (match.kind) {
  case PackageMatch::Kind::no_build:
    return NAME + ".SlackBuild gives no BUILD" + building(NAME);
  case PackageMatch::Kind::not_listed:
    return "The package repository has no " + NAME + " " + wanted.VERSION + "-" +
           wanted.BUILD.value_or("") + std::string(tag) + " for " + wanted.ARCH + building(NAME);
  case PackageMatch::Kind::not_signed:
    return "The package repository's " + match.FILE + " is not in its signed checksum list" +
           building(NAME);
  case PackageMatch::Kind::other_options:
    return "The package repository's " + match.FILE + " was built with other options" +
           building(NAME);
  case PackageMatch::Kind::found:
    break;
  }
  return {};
}

PackageServer::PackageServer(ServerPlaces places) : places_(std::move(places)) {}

const std::optional<PackageLists> &PackageServer::lists() const {
  // Callers in other threads wait here until the one verification is done. A result of nothing is
  // kept too, so this object does not try a failed verification again.
  std::call_once(checked_, [this] { lists_ = verified_package_lists(places_); });
  return lists_;
}

ServedPackage PackageServer::fetch(const WantedPackage &wanted) const {
  ServedPackage served;
  const std::string &NAME = wanted.NAME;
  const std::optional<PackageLists> &verified = lists();
  if (!verified) {
    served.fault = "The package repository's lists are not verified" + building(NAME);
    return served;
  }
  PackageMatch match = match_package(*verified, wanted);
  served.FILE = match.FILE;
  if (match.kind != PackageMatch::Kind::found) {
    served.fault = fallback_line(match, wanted);
    return served;
  }
  // Not guarded: an interrupt ends the download, as it ends a build, and
  // the run goes on without the package.
  auto directory = std::make_shared<runtime::PrivateDirectory>(
      places_.ROOTDIR, "download.", runtime::PrivateDirectory::Guarded::no);
  std::string path = directory->path() + "/" + match.FILE;
  int status = runtime::run_command(
      download_command(served_url(places_.PACKAGES_URL, match.LOCATION + "/" + match.FILE), path));
  // Tested before download_arrived, so that an interrupt is not reported as a failed download,
  // whose line announces a build.
  if (runtime::command_interrupted(status)) {
    served.interrupted = true;
    served.fault = "Download of " + match.FILE + " from the package repository was interrupted.";
    return served;
  }
  if (!download_arrived(status, path)) {
    served.fault = "Download of " + match.FILE + " from the package repository failed" +
                   building(NAME);
    return served;
  }
  std::optional<std::string> md5 = file_md5(path);
  if (!md5 || *md5 != match.md5) {
    served.fault = "The package repository's " + match.FILE + " does not match its checksum" +
                   building(NAME);
    return served;
  }
  served.path = path;
  // Until here this function holds the only owner, so each earlier return drops the directory
  // together with whatever was downloaded. The caller must keep the directory for as long as it
  // uses path.
  served.directory = std::move(directory);
  return served;
}

}  // namespace packages
