#include "cli/settings.hpp"

#include <algorithm>
#include <cctype>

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

// A decimal number without leading zeros, of max_digits digits at most.
bool is_number(std::string_view value, std::size_t max_digits) {
  return !value.empty() && value.size() <= max_digits && value[0] != '0' &&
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
  return is_number(value, 2) && std::stoul(std::string(value)) <= 64;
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

bool is_jobs(std::string_view value) { return is_number(value, 4); }

// N, Nk, Nm or Ng (either case), as tmpfs and memory.max take a size.
bool is_size(std::string_view value) {
  if (!value.empty() && std::string_view("kKmMgG").find(value.back()) != std::string_view::npos)
    value.remove_suffix(1);
  return is_number(value, 12);
}

// A size, or N% of the memory, N from 1 to 100.
bool is_tmp_size(std::string_view value) {
  if (value.ends_with('%')) {
    value.remove_suffix(1);
    return is_number(value, 3) && std::stoul(std::string(value)) <= 100;
  }
  return is_size(value);
}

// The first of the build's ids: the 65536 ids from it hold neither 0 nor
// the invalid id, 4294967295.
bool is_first_id(std::string_view value) {
  return is_number(value, 10) &&
         std::stoull(std::string(value)) + runtime::build_id_count <= 4294967295ULL;
}

bool is_processes(std::string_view value) {
  return is_number(value, 7) && std::stoul(std::string(value)) <= 1000000;
}

// Takes a setting of the confined builds into limits; false when it is none.
bool take_build_limit(const runtime::SettingLine &line, runtime::BuildLimits &limits) {
  const std::string &value = line.value;
  if (line.key == "BUILD_IDS" && is_first_id(value))
    limits.first_id = static_cast<unsigned>(std::stoul(value));
  else if (line.key == "BUILD_TMP_SIZE" && is_tmp_size(value))
    limits.tmp_size = value;
  else if (line.key == "BUILD_PROCESSES" && is_processes(value))
    limits.processes = std::stoul(value);
  else if (line.key == "BUILD_MEMORY" && is_size(value))
    limits.memory = value;
  else
    return false;
  return true;
}

// A decimal number of at most two digits from low to high; nothing
// otherwise.
std::optional<int> number_between(std::string_view value, int low, int high) {
  if (value != "0" && !is_number(value, 2))
    return std::nullopt;
  int number = std::stoi(std::string(value));
  if (number < low || number > high)
    return std::nullopt;
  return number;
}

// Takes a setting line of how the builds run (side by side, past a
// failure, at a lower priority) into settings; false when it is none.
bool take_plan_setting(const runtime::SettingLine &line, Settings &settings) {
  const std::string &value = line.value;
  if (line.key == "BUILD_JOBS") {
    std::optional<int> jobs = number_between(value, 1, 64);
    if (jobs)
      settings.BUILD_JOBS = static_cast<unsigned>(*jobs);
    return jobs.has_value();
  }
  if (line.key == "KEEP_GOING") {
    settings.KEEP_GOING = value == "yes";
    return value == "yes" || value == "no";
  }
  if (line.key == "NICE") {
    std::optional<int> niceness = number_between(value, 0, 19);
    if (niceness)
      settings.NICE = *niceness;
    return niceness.has_value();
  }
  return false;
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

// The package repository installed from.

constexpr std::string_view package_schemes[] = {"http://", "https://", "ftp://"};

// SCHEME://HOST/PATH/ of one of package_schemes, ending with "/": the
// lists' and packages' paths are put after it, so it holds no query or
// fragment ("?", "#"), and no blank or control byte.
bool is_packages_url(std::string_view value) {
  for (std::string_view scheme : package_schemes) {
    if (!value.starts_with(scheme))
      continue;
    std::string_view rest = value.substr(scheme.size());
    return !rest.empty() && rest[0] != '/' && value.ends_with('/') &&
           std::none_of(value.begin(), value.end(), [](unsigned char c) {
             return c <= 0x20 || c == 0x7f || c == '?' || c == '#';
           });
  }
  return false;
}

// 40 hexadecimal digits, in either case.
bool is_fingerprint(std::string_view value) {
  return value.size() == 40 && std::all_of(value.begin(), value.end(), [](unsigned char c) {
           return std::isxdigit(c) != 0;
         });
}

// Takes a setting line of the package repository installed from into
// settings; false when it is none.
bool take_packages(const runtime::SettingLine &line, Settings &settings) {
  if (line.key == "PACKAGES_URL" && is_packages_url(line.value)) {
    settings.PACKAGES_URL = line.value;
    return true;
  }
  if (line.key == "PACKAGES_KEY" && is_fingerprint(line.value)) {
    settings.PACKAGES_KEY = line.value;
    for (char &c : settings.PACKAGES_KEY)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
  }
  return false;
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
    return take_source_setting(line, settings.sources) ||
           take_build_limit(line, settings.build_limits) || take_plan_setting(line, settings) ||
           take_repository(line, settings) || take_packages(line, settings);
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
  if (settings.PACKAGES_URL.empty() != settings.PACKAGES_KEY.empty()) {
    runtime::console_line("PACKAGES_URL and PACKAGES_KEY go together.");
    return std::nullopt;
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
