#include "cli/settings.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "packages/branch/info.hpp"
#include "runtime/console.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/rootonly.hpp"
#include "runtime/settingsfile.hpp"

namespace cli {

namespace {

constexpr std::string_view rsync_scheme = "rsync://";

bool has_control_bytes(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](unsigned char c) {
    return c < 0x20 || c == 0x7f;
  });
}

// rsync://HOST/PATH/: the form the build setting has, any host and path.
bool is_mirror(std::string_view value) {
  if (!value.starts_with(rsync_scheme) || !value.ends_with('/') || has_control_bytes(value))
    return false;
  std::size_t host_end = value.find('/', rsync_scheme.size());
  return host_end > rsync_scheme.size();
}

bool is_absolute_path(std::string_view value) {
  return value.starts_with('/') && !has_control_bytes(value);
}

bool is_jobs(std::string_view value) {
  return !value.empty() && value.size() <= 4 && value[0] != '0' &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An absolute path that is not "/" and has no "." or ".." in it: the
// repository's lists are written at its top, its packages two levels down.
bool is_repository_dir(std::string_view value) {
  if (!is_absolute_path(value) || value.find_first_not_of('/') == std::string_view::npos)
    return false;
  std::string_view rest = value;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    if (piece == "." || piece == "..")
      return false;
    if (slash == std::string_view::npos)
      break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// Takes the package repository's setting line into settings; false when
// it is none.
bool take_repository(const runtime::SettingLine &line, Settings &settings) {
  if (line.key != "REPOSITORY_DIR" || !is_repository_dir(line.value))
    return false;
  settings.REPOSITORY_DIR = line.value;
  return true;
}

// Takes the setting line into settings; false when it is none.
bool take(const runtime::SettingLine &line, Settings &settings) {
  const std::string &value = line.value;
  if (line.key == "MIRROR" && is_mirror(value))
    settings.MIRROR = value;
  else if (line.key == "LOG_DIR" && is_absolute_path(value))
    settings.LOG_DIR = value;
  else if (line.key == "LOCAL_DIR" && is_absolute_path(value))
    settings.LOCAL_DIR = value;
  else if (line.key == "HOLD")
    settings.HOLD = packages::split_blanks(value);
  else if (line.key == "JOBS" && is_jobs(value))
    settings.JOBS = value;
  else
    return take_repository(line, settings);
  return true;
}

}  // namespace

bool Settings::is_held(const std::string &NAME) const {
  return std::find(HOLD.begin(), HOLD.end(), NAME) != HOLD.end();
}

std::optional<Settings> read_settings(const std::string &path) {
  Settings settings;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return settings;
    runtime::io_failure(errno);
  }
  if (!runtime::only_root_may_change(st)) {
    runtime::console_line("Refusing " + path + ": it may be changed by others than root.");
    return std::nullopt;
  }
  for (const runtime::SettingLine &line : runtime::read_setting_lines(path)) {
    if (!take(line, settings)) {
      runtime::console_line(path + ":" + std::to_string(line.number) +
                            ": not a setting: " + line.text);
      return std::nullopt;
    }
  }
  return settings;
}

std::string mirror_host(std::string_view MIRROR) {
  std::string_view authority = MIRROR.substr(rsync_scheme.size());
  authority = authority.substr(0, authority.find('/'));
  std::size_t at = authority.rfind('@');
  return std::string(at == std::string_view::npos ? authority : authority.substr(at + 1));
}

}  // namespace cli
