#include "cli/settings.hpp"

#include <algorithm>

#include "packages/branch/info.hpp"
#include "runtime/console.hpp"
#include "runtime/settingsfile.hpp"
#include "runtime/text.hpp"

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

// Package names separated by blanks, each of letters, digits and "+-_.":
// anything else (a comma, a quote) would hold no package.
bool is_hold_list(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    bool name_byte = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '+' || c == '-' || c == '_' || c == '.';
    return name_byte || c == ' ' || c == '\t';
  });
}

bool is_jobs(std::string_view value) {
  return !value.empty() && value.size() <= 4 && value[0] != '0' &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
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
  else if (line.key == "HOLD" && is_hold_list(value))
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
  runtime::SettingsFile file = runtime::read_settings_file(path);
  switch (file.standing) {
  case runtime::SettingsFile::Standing::missing:
    return settings;
  case runtime::SettingsFile::Standing::changeable:
    runtime::console_line("Refusing " + path + ": it may be changed by others than root.");
    return std::nullopt;
  case runtime::SettingsFile::Standing::unreadable:
    runtime::console_line("Cannot read " + path + ": " + file.reason + ".");
    return std::nullopt;
  case runtime::SettingsFile::Standing::read:
    break;
  }
  for (const runtime::SettingLine &line : file.lines) {
    if (!take(line, settings)) {
      runtime::console_line(path + ":" + std::to_string(line.number) +
                            ": not a setting: " + runtime::text_escaped(line.text));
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
