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

// The settings of the sources.

// Empty, or http://, https:// or ftp:// and then anything up to a "/".
bool is_archive_address(std::string_view value) {
  if (value.empty())
    return true;
  bool known_scheme = value.starts_with("http://") || value.starts_with("https://") ||
                      value.starts_with("ftp://");
  return known_scheme && value.ends_with('/') && !has_control_bytes(value);
}

// 1 to 64.
bool is_download_jobs(std::string_view value) {
  if (value.empty() || value.size() > 2 || value[0] == '0' ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoul(std::string(value)) <= 64;
}

// Takes a setting line of the sources into sources; false when it is none.
bool take_source_setting(const runtime::SettingLine &line, packages::SourceSettings &sources) {
  const std::string &value = line.value;
  if (line.key == "SOURCE_DIR" && is_absolute_path(value))
    sources.SOURCE_DIR = value;
  else if (line.key == "SOURCE_ARCHIVE" && is_archive_address(value))
    sources.SOURCE_ARCHIVE = value;
  else if (line.key == "DOWNLOAD_JOBS" && is_download_jobs(value))
    sources.DOWNLOAD_JOBS = std::stoul(value);
  else
    return false;
  return true;
}

// Takes the setting line into settings; false when it is none.
bool take(const runtime::SettingLine &line, Settings &settings) {
  const std::string &value = line.value;
  if (take_source_setting(line, settings.sources))
    return true;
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
    return false;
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
