#include "packages/build/buildlog.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "packages/build/options.hpp"
#include "runtime/console.hpp"
#include "runtime/rootonly.hpp"

namespace packages {

namespace {

constexpr mode_t log_mode = 0640;
constexpr mode_t directory_mode = 0750;
constexpr std::size_t logs_kept = 5;
// The suffixes -2 to -999 are tried before a taken name is a failure.
constexpr unsigned numbers_tried = 1000;
constexpr std::string_view suffix = ".log";
// "YYYYMMDD-HHMMSS"
constexpr std::size_t stamp_size = 15;

bool is_stamp(std::string_view stamp) {
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (i == 8 ? stamp[i] != '-' : !digit)
      return false;
  }
  return true;
}

// Whether digits are the N of a suffix "-N": 2 or more, no leading zero.
bool is_counter(std::string_view digits) {
  return !digits.empty() && digits.size() <= 9 && digits[0] != '0' && digits != "1" &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether stem is NAME-VERSION-YYYYMMDD-HHMMSS, VERSION maybe empty but
// without "-".
bool is_stem_of(std::string_view stem, const std::string &NAME) {
  if (stem.size() < NAME.size() + 2 + stamp_size || !stem.starts_with(NAME + "-") ||
      !is_stamp(stem.substr(stem.size() - stamp_size)))
    return false;
  std::size_t version_end = stem.size() - stamp_size - 1;
  if (stem[version_end] != '-')
    return false;
  std::string_view version = stem.substr(NAME.size() + 1, version_end - NAME.size() - 1);
  return version.find('-') == std::string_view::npos;
}

// The directory made at name inside parent, mode 0750 whatever the umask,
// and opened when only root can change it; as open_root_only_directory.
runtime::Descriptor make_log_directory(const runtime::Descriptor &parent, const std::string &name,
                                       int &error) {
  bool made = ::mkdirat(parent.get(), name.c_str(), directory_mode) == 0;
  if (!made && errno != EEXIST) {
    error = errno;
    return {};
  }
  runtime::Descriptor directory = runtime::open_root_only_directory(parent.get(), name.c_str(), error);
  if (directory && made && ::fchmod(directory.get(), directory_mode) != 0) {
    error = errno;
    return {};
  }
  return directory;
}

// Says, once per run, that LOG_DIR is refused; builds beside each other
// may all come to say it.
void say_refused(const std::string &LOG_DIR) {
  static std::atomic<bool> said = false;
  if (said.exchange(true))
    return;
  runtime::console_line("Refusing the log directory " + LOG_DIR +
                        ": it may be changed by others than root.");
}

// The heading's date: local time with its offset.
std::string date_text(const std::tm &local_time) {
  char text[64];
  std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local_time);
  return std::string(text, size);
}

// "HEADING: A B\n", or "HEADING\n" for none.
std::string listed(const std::string &heading, const std::vector<std::string> &words) {
  return heading + (words.empty() ? "" : " " + options_text(words)) + "\n";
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

runtime::Descriptor open_log_directory(const std::string &LOG_DIR, int &error) {
  runtime::Descriptor directory = runtime::open_root_only_place(LOG_DIR, error);
  if (directory || error != ENOENT)
    return directory;
  // Missing: made in its parent, which must be root's alone in turn.
  std::string place = LOG_DIR;
  while (place.size() > 1 && place.ends_with('/'))
    place.pop_back();
  std::size_t slash = place.rfind('/');
  if (slash == std::string::npos || slash + 1 == place.size())
    return directory;
  runtime::Descriptor parent =
      runtime::open_root_only_place(slash == 0 ? "/" : place.substr(0, slash), error);
  if (!parent)
    return parent;
  return make_log_directory(parent, place.substr(slash + 1), error);
}

std::string log_name(const std::string &NAME, const std::string &VERSION,
                     const std::tm &local_time, unsigned number) {
  std::string version = VERSION;
  std::replace(version.begin(), version.end(), '/', '_');
  std::replace(version.begin(), version.end(), '-', '_');
  char stamp[32];
  std::size_t size = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local_time);
  std::string counter = number > 1 ? "-" + std::to_string(number) : std::string();
  return NAME + "-" + version + "-" + std::string(stamp, size) + counter + std::string(suffix);
}

bool is_log_of(const std::string &file, const std::string &NAME) {
  std::string_view name = file;
  if (!name.ends_with(suffix))
    return false;
  // NAME-VERSION-YYYYMMDD-HHMMSS.log, or with a suffix -N before ".log".
  std::string_view stem = name.substr(0, name.size() - suffix.size());
  if (is_stem_of(stem, NAME))
    return true;
  std::size_t dash = stem.rfind('-');
  return dash != std::string_view::npos && is_counter(stem.substr(dash + 1)) &&
         is_stem_of(stem.substr(0, dash), NAME);
}

void keep_newest_logs(int directory, const std::string &NAME, std::size_t kept,
                      const std::string &written) {
  // The listing gets a descriptor of its own, which closedir closes.
  int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (dir == nullptr) {
    if (listed >= 0)
      (void)::close(listed);  // only read: nothing to lose
    return;  // no directory to read: no log of NAME to remove
  }
  struct Log {
    struct timespec changed;
    std::string name;
  };
  std::vector<Log> logs;
  while (const dirent *entry = ::readdir(dir)) {
    std::string file = entry->d_name;
    struct stat st;
    if (file != written && is_log_of(file, NAME) &&
        ::fstatat(directory, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      logs.push_back(Log{st.st_mtim, file});
  }
  // closedir only fails for a stream that is not open.
  (void)::closedir(dir);
  // Newest first; of one time, the later name first.
  std::sort(logs.begin(), logs.end(), [](const Log &a, const Log &b) {
    if (a.changed.tv_sec != b.changed.tv_sec)
      return a.changed.tv_sec > b.changed.tv_sec;
    if (a.changed.tv_nsec != b.changed.tv_nsec)
      return a.changed.tv_nsec > b.changed.tv_nsec;
    return a.name > b.name;
  });
  // The log just written is one of those kept, whatever the clock says.
  std::size_t others = written.empty() ? kept : kept - 1;
  for (std::size_t i = others; i < logs.size(); ++i) {
    // A log that cannot be removed stays; nothing is lost by it.
    (void)::unlinkat(directory, logs[i].name.c_str(), 0);
  }
}

BuildLog::BuildLog(const std::string &LOG_DIR, const LogHeading &heading)
    : BuildLog(LOG_DIR, heading, runtime::Descriptor()) {}

BuildLog::BuildLog(const std::string &LOG_DIR, const LogHeading &heading,
                   runtime::Descriptor directory)
    : LOG_DIR_(LOG_DIR), NAME_(heading.NAME), directory_(std::move(directory)),
      start_(std::chrono::steady_clock::now()) {
  std::tm local_time = local_now();
  name_ = log_name(heading.NAME, heading.VERSION, local_time);
  path_ = LOG_DIR + "/" + name_;
  int error = 0;
  if (!directory_)
    directory_ = open_log_directory(LOG_DIR, error);
  if (!directory_ && error == 0) {
    say_refused(LOG_DIR);
    said_ = true;  // nothing else is said of a log never tried
    return;
  }
  if (!directory_) {
    file_.fail(error);
  } else {
    // A name that is taken (two builds in one second, one name in two
    // categories, or whatever was put there) gets the next number.
    for (unsigned number = 2; !file_.create(directory_.get(), name_, log_mode); ++number) {
      if (file_.error() != EEXIST || number == numbers_tried)
        break;
      name_ = log_name(heading.NAME, heading.VERSION, local_time, number);
      path_ = LOG_DIR + "/" + name_;
    }
  }
  if (!file_.is_open()) {
    say_failure();
    return;
  }
  file_.write("Date: " + date_text(local_time) + "\n");
  file_.write("Package: " + heading.NAME + "\n");
  file_.write("Category: " + heading.CATEGORY + "\n");
  file_.write("Version: " + heading.VERSION + "\n");
  file_.write(listed("Options:", heading.options));
  file_.write(listed("Environment set by pkgkiln:", heading.environment) + "\n");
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
  keep_newest_logs(directory_.get(), NAME_, logs_kept, name_);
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
