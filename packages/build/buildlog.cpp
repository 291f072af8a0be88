#include "packages/build/buildlog.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "packages/build/options.hpp"
#include "runtime/console.hpp"

namespace packages {

namespace {

constexpr mode_t log_mode = 0640;
constexpr mode_t directory_mode = 0750;
constexpr std::size_t logs_kept = 5;
constexpr std::string_view suffix = ".log";
// "YYYYMMDD-HHMMSS"
constexpr std::size_t stamp_size = 15;

// The date and time of a log's name, from its end.
std::string_view stamp_of(std::string_view file) {
  return file.substr(file.size() - suffix.size() - stamp_size, stamp_size);
}

bool is_stamp(std::string_view stamp) {
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (i == 8 ? stamp[i] != '-' : !digit)
      return false;
  }
  return true;
}

// Makes LOG_DIR when it is missing; 0 or the error number.
int make_log_directory(const std::string &LOG_DIR) {
  struct stat st;
  if (::stat(LOG_DIR.c_str(), &st) == 0 || errno != ENOENT)
    return 0;  // there, or not to be had: opening the log says which
  if (::mkdir(LOG_DIR.c_str(), directory_mode) != 0)
    return errno == EEXIST ? 0 : errno;  // made meanwhile by a build beside this one
  // The umask narrows mkdir's mode; the directory gets it whole.
  return ::chmod(LOG_DIR.c_str(), directory_mode) == 0 ? 0 : errno;
}

// The heading's date: local time with its offset.
std::string date_text(const std::tm &local_time) {
  char text[64];
  std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local_time);
  return std::string(text, size);
}

// The exit status as a shell gives it.
int exit_status(int status) {
  if (status != -1 && WIFEXITED(status))
    return WEXITSTATUS(status);
  if (status != -1 && WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local_time{};
  // localtime_r fails only for a time beyond its years, not for now.
  (void)localtime_r(&now, &local_time);
  return local_time;
}

}  // namespace

std::string log_name(const std::string &NAME, const std::string &VERSION,
                     const std::tm &local_time) {
  std::string version = VERSION;
  std::replace(version.begin(), version.end(), '/', '_');
  std::replace(version.begin(), version.end(), '-', '_');
  char stamp[32];
  std::size_t size = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local_time);
  return NAME + "-" + version + "-" + std::string(stamp, size) + std::string(suffix);
}

bool is_log_of(const std::string &file, const std::string &NAME) {
  std::string_view name = file;
  // NAME-VERSION-YYYYMMDD-HHMMSS.log, VERSION maybe empty.
  if (name.size() < NAME.size() + 2 + stamp_size + suffix.size() ||
      !name.starts_with(NAME + "-") || !name.ends_with(suffix) || !is_stamp(stamp_of(name)))
    return false;
  std::size_t version_end = name.size() - suffix.size() - stamp_size - 1;
  if (name[version_end] != '-')
    return false;
  std::string_view version = name.substr(NAME.size() + 1, version_end - NAME.size() - 1);
  return version.find('-') == std::string_view::npos;
}

void keep_newest_logs(const std::string &LOG_DIR, const std::string &NAME, std::size_t kept) {
  DIR *dir = ::opendir(LOG_DIR.c_str());
  if (dir == nullptr)
    return;  // no directory to read: no log of NAME to remove
  std::vector<std::pair<std::string, std::string>> logs;  // (stamp, name)
  while (const dirent *entry = ::readdir(dir)) {
    std::string file = entry->d_name;
    struct stat st;
    if (is_log_of(file, NAME) && ::lstat((LOG_DIR + "/" + file).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
      logs.emplace_back(std::string(stamp_of(file)), file);
  }
  // closedir only fails for a stream that is not open.
  (void)::closedir(dir);
  std::sort(logs.begin(), logs.end(), std::greater<>());
  for (std::size_t i = kept; i < logs.size(); ++i) {
    // A log that cannot be removed stays; nothing is lost by it.
    (void)::unlink((LOG_DIR + "/" + logs[i].second).c_str());
  }
}

BuildLog::BuildLog(const std::string &LOG_DIR, const LogHeading &heading)
    : LOG_DIR_(LOG_DIR), NAME_(heading.NAME), start_(std::chrono::steady_clock::now()) {
  std::tm local_time = local_now();
  path_ = LOG_DIR + "/" + log_name(heading.NAME, heading.VERSION, local_time);
  if (int error = make_log_directory(LOG_DIR); error != 0)
    file_.fail(error);
  else
    (void)file_.open(path_, log_mode);  // a failure is kept, and said now
  if (!file_.is_open()) {
    say_failure();
    return;
  }
  file_.write("Date: " + date_text(local_time) + "\n");
  file_.write("Package: " + heading.NAME + "\n");
  file_.write("Category: " + heading.CATEGORY + "\n");
  file_.write("Version: " + heading.VERSION + "\n");
  file_.write("Options: " + options_text(heading.options) + "\n");
  file_.write("Environment set by pkgkiln: " + options_text(heading.environment) + "\n\n");
}

bool BuildLog::finish(const BuildResult &result) {
  if (!file_.is_open())
    return false;
  if (!file_.at_line_start())
    file_.write("\n");
  if (result.ran) {
    auto took = std::chrono::steady_clock::now() - start_;
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(took).count();
    file_.write("Exit status " + std::to_string(exit_status(result.status)) + " after " +
                std::to_string(seconds) + " s.\n");
  } else {
    file_.write(result.refusal + "\n");
  }
  file_.close();
  keep_newest_logs(LOG_DIR_, NAME_, logs_kept);
  if (file_.error() == 0)
    return true;
  say_failure();
  return false;
}

void BuildLog::say_failure() {
  if (said_)
    return;
  said_ = true;
  runtime::console_line("Cannot write the build log " + path_ + ": " +
                        std::strerror(file_.error()));
}

}  // namespace packages
