// The settings file (the build setting PKGKILN_CONFIG, /etc/pkgkiln.conf by
// default), read once at start-up by the rules of runtime/settingsfile.hpp.
// Absent, every default holds. Its keys:
//   MIRROR     the rsync base, rsync://HOST/PATH/ (default: the build
//              setting PKGKILN_MIRROR_BASE)
//   LOG_DIR    where build logs go, an absolute path (/var/log/pkgkiln)
//   LOCAL_DIR  the administrator's own recipes, an absolute path
//              (/etc/pkgkiln/local)
//   HOLD       package names (letters, digits, "+", "-", "_", "."),
//              separated by blanks, never rebuilt unless named on the
//              command line
//   JOBS       a number from 1 to 9999: builds get MAKEFLAGS=-jJOBS
// The sources (packages/sources/sourcesettings.hpp):
//   SOURCE_DIR      the source cache, an absolute path
//                   (/var/cache/pkgkiln/sources)
//   SOURCE_ARCHIVE  the source archive, an address that begins with
//                   http://, https:// or ftp:// and ends with "/"; empty:
//                   none (https://slackware.uk/sbosrcarch/by-md5/)
//   DOWNLOAD_JOBS   how many downloads run at once ahead of a plan's
//                   builds and for fetch, 1 to 64 (4)
// The confined builds' ids and limits (runtime/confine/confine.hpp):
//   BUILD_IDS        the first of the 65536 ids outside that the build's
//                    ids 0 to 65535 are (2147352576); the range holds
//                    neither 0 nor the invalid id 4294967295
//   BUILD_TMP_SIZE   the size of each fresh /tmp, /var/tmp, /run and
//                    /dev/shm, as tmpfs takes it: N, Nk, Nm or Ng, or N%
//                    of the memory, 1 to 100 (50%)
//   BUILD_PROCESSES  the build's processes at most, 1 to 1000000 (4096)
//   BUILD_MEMORY     the build's memory at most, N, Nk, Nm or Ng, where a
//                    cgroup of its own can be had (default: no limit)
//   BUILD_JOBS  a number from 1 to 64: how many packages of a plan
//               (deps-install, upgrade, rebuild-dependents) build at once (1)
//   KEEP_GOING  yes or no: whether a failure in a plan stops only what
//               needs the failed package (no)
//   NICE        a number from 0 to 19: the niceness of every build, from
//               10 up in the idle I/O class too (0)
//   REPOSITORY_DIR  the package repository every built package goes into,
//              an absolute path (unset: none)
// The package repository of another machine that this one installs from
// instead of building (packages/repository/packageserver.hpp), both or
// neither ("PACKAGES_URL and PACKAGES_KEY go together." otherwise):
//   PACKAGES_URL  its address, http://, https:// or ftp://HOST/..., ending
//                 with "/" (no query, fragment, blank or control byte)
//   PACKAGES_KEY  the 40 hexadecimal digits of its signing key's
//                 fingerprint, kept in capitals
// A key given twice: the last line counts. The saved build options live
// in /etc/pkgkiln/options (packages/build/options.hpp), the package
// repository's signing key in /etc/pkgkiln/signing
// (packages/repository/signingkey.hpp); no key sets those.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/sources/sourcesettings.hpp"
#include "runtime/confine/confine.hpp"

namespace cli {

struct Settings {
  std::string MIRROR;  // empty: the build setting
  std::string LOG_DIR = "/var/log/pkgkiln";
  std::string LOCAL_DIR = "/etc/pkgkiln/local";
  std::vector<std::string> HOLD;
  std::string JOBS;  // empty: not set
  std::string OPTIONS_DIR = "/etc/pkgkiln/options";

  // SOURCE_DIR, SOURCE_ARCHIVE and DOWNLOAD_JOBS.
  packages::SourceSettings sources;

  // BUILD_IDS, BUILD_TMP_SIZE, BUILD_PROCESSES and BUILD_MEMORY.
  runtime::BuildLimits build_limits{};
  // How the builds run.
  unsigned BUILD_JOBS = 1;
  bool KEEP_GOING = false;
  int NICE = 0;
  // The package repository.
  std::string REPOSITORY_DIR;  // empty: not set
  std::string SIGNING_HOME = "/etc/pkgkiln/signing";
  // The package repository installed from.
  std::string PACKAGES_URL;  // empty: none
  std::string PACKAGES_KEY;

  // Whether NAME is held.
  bool is_held(const std::string &NAME) const;
};

// The settings of the file at path. A line that is not a comment, blank
// or KEY=VALUE with a known key and a value of its kind gives
// "PATH:N: not a setting: LINE" (LINE with every byte but printable ASCII
// written \xHH, so that a byte-order mark or a control byte shows); a file
// not owned by root, or writable by its group or others, "Refusing PATH:
// it may be changed by others than root."; one that cannot be read (a
// directory, a fifo) "Cannot read PATH: REASON."; PACKAGES_URL without
// PACKAGES_KEY, or the key without the address, "PACKAGES_URL and
// PACKAGES_KEY go together."; each is printed and gives nothing.
std::optional<Settings> read_settings(const std::string &path);

// The host of an rsync base rsync://[USER@]HOST/...: "HOST".
std::string mirror_host(std::string_view MIRROR);

}  // namespace cli
