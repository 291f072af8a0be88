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
// A key given twice: the last line counts. The saved build options live
// in /etc/pkgkiln/options (packages/build/options.hpp), which no key sets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Settings {
  std::string MIRROR;  // empty: the build setting
  std::string LOG_DIR = "/var/log/pkgkiln";
  std::string LOCAL_DIR = "/etc/pkgkiln/local";
  std::vector<std::string> HOLD;
  std::string JOBS;  // empty: not set
  std::string OPTIONS_DIR = "/etc/pkgkiln/options";

  // Whether NAME is held.
  bool is_held(const std::string &NAME) const;
};

// The settings of the file at path. A line that is not a comment, blank
// or KEY=VALUE with a known key and a value of its kind gives
// "PATH:N: not a setting: LINE" (LINE with every byte but printable ASCII
// written \xHH, so that a byte-order mark or a control byte shows); a file
// not owned by root, or writable by its group or others, "Refusing PATH:
// it may be changed by others than root."; one that cannot be read (a
// directory, a fifo) "Cannot read PATH: REASON."; each is printed and
// gives nothing.
std::optional<Settings> read_settings(const std::string &path);

// The host of an rsync base rsync://[USER@]HOST/...: "HOST".
std::string mirror_host(std::string_view MIRROR);

}  // namespace cli
