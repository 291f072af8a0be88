// The log of one build: LOG_DIR/NAME-VERSION-YYYYMMDD-HHMMSS.log, the
// date and time local, mode 0640 (LOG_DIR is made, mode 0750, when it is
// missing). "/" and "-" of VERSION are written "_" there, so that the name
// stays one file name and says where NAME ends.
//
// The log holds a heading (the date, the package, its category, version,
// options and the variables pkgkiln set for the build), then everything
// the build script wrote to its standard output and standard error as it
// came (runtime/relay.hpp), and the last line "Exit status N after T s."
// (N as a shell gives it: 128 + the signal for a script killed by one), or
// for a build that could not be confined the line that said so. Two builds
// of the same package and version in one second share a log, one after the
// other. Of the logs of a package the newest five are kept, older ones
// removed.
//
// Writing the log never stops a build: a log that cannot be written is
// said once on standard output, "Cannot write the build log PATH: REASON",
// and the build goes on.
#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "packages/build/buildstep.hpp"
#include "runtime/logfile.hpp"

namespace packages {

struct LogHeading {
  std::string NAME;
  std::string CATEGORY;
  std::string VERSION;
  std::vector<std::string> options;  // VAR=VALUE each
  std::vector<std::string> environment;  // what pkgkiln set: TAG=sb TMP=... OUTPUT=...
};

class BuildLog {
public:
  // Opens the log in LOG_DIR and writes the heading.
  BuildLog(const std::string &LOG_DIR, const LogHeading &heading);
  BuildLog(const BuildLog &) = delete;
  BuildLog &operator=(const BuildLog &) = delete;

  // The log file for the build's output; nullptr when it could not be had.
  runtime::LogFile *file() { return file_.is_open() ? &file_ : nullptr; }
  const std::string &path() const { return path_; }

  // Ends the log with the line of result and keeps the newest five logs
  // of the package. True when the whole log was written.
  bool finish(const BuildResult &result);

private:
  void say_failure();

  std::string LOG_DIR_;
  std::string NAME_;
  std::string path_;
  runtime::LogFile file_;
  std::chrono::steady_clock::time_point start_;
  bool said_ = false;
};

// The log's file name for a build of NAME VERSION at local_time.
std::string log_name(const std::string &NAME, const std::string &VERSION,
                     const std::tm &local_time);

// Whether file is a log of NAME by its name, whatever the version.
bool is_log_of(const std::string &file, const std::string &NAME);

// Removes the logs of NAME in LOG_DIR but the newest kept, by the date and
// time in their names.
void keep_newest_logs(const std::string &LOG_DIR, const std::string &NAME, std::size_t kept);

}  // namespace packages
