// The log of one build: LOG_DIR/NAME-VERSION-YYYYMMDD-HHMMSS.log, the
// date and time local, mode 0640. "/" and "-" of VERSION are written "_"
// there, so that the name stays one file name and says where NAME ends.
// The log is always a file made new: when its name is taken (two builds of
// one package and version in one second, one name in two categories, or
// anything someone put there) it is NAME-VERSION-YYYYMMDD-HHMMSS-2.log,
// then -3, and so on.
//
// LOG_DIR is a place only root may change, it and every directory above
// it (runtime/rootonly.hpp); it is made, mode 0750, when it is missing, in
// a parent that is such a place. It is opened once per build and used
// through that descriptor. When others than root may change it, "Refusing
// the log directory LOG_DIR: it may be changed by others than root." is
// said once per run, and the builds go on without a log.
//
// The log holds a heading (the date, the package, its category, version,
// options and the variables pkgkiln set for the build), then everything
// the build script wrote to its standard output and standard error as it
// came (runtime/relay.hpp), and the last line "Exit status N after T s."
// (N as a shell gives it: 128 + the signal for a script killed by one), or
// for a build that could not be confined the line that said so. Of the
// logs of a package the newest five by their modification time are kept,
// the one just written always among them, and older ones removed: the time
// in a name says nothing once the clock or the time zone has changed.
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
#include "runtime/descriptor.hpp"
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
  // The same in directory, LOG_DIR opened already (by open_log_directory);
  // an empty directory is opened here.
  BuildLog(const std::string &LOG_DIR, const LogHeading &heading, runtime::Descriptor directory);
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
  runtime::Descriptor directory_;
  std::string name_;  // the log's file name in LOG_DIR
  std::string path_;
  runtime::LogFile file_;
  std::chrono::steady_clock::time_point start_;
  bool said_ = false;
};

// LOG_DIR opened, made first when it is missing; when it may be changed by
// others than root (it, or a directory above it) none, with error 0;
// when it cannot be had none, with the error number.
runtime::Descriptor open_log_directory(const std::string &LOG_DIR, int &error);

// The log's file name for a build of NAME VERSION at local_time; with a
// number from 2, the name with the suffix -number.
std::string log_name(const std::string &NAME, const std::string &VERSION,
                     const std::tm &local_time, unsigned number = 1);

// Whether file is a log of NAME by its name, whatever the version and
// suffix.
bool is_log_of(const std::string &file, const std::string &NAME);

// Removes the logs of NAME in the open directory but the newest kept by
// their modification time, the log named written (when not empty) always
// one of them.
void keep_newest_logs(int directory, const std::string &NAME, std::size_t kept,
                      const std::string &written);

}  // namespace packages
