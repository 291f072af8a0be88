// A log file: opened for appending (created with the mode given, which the
// umask does not narrow; a symbolic link, a file of another owner or one
// with another name, a hard link, in its place is refused), written
// whole or not at all, and never a reason to stop what it records: the
// first failure, of the open or of a write, is kept, and every write after
// it is passed over.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace runtime {

class LogFile {
public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile &) = delete;
  LogFile &operator=(const LogFile &) = delete;

  // Opens path; false when it cannot be had (the reason in error()).
  bool open(const std::string &path, mode_t mode);
  void write(std::string_view text);
  // Closes the file; a failure to close counts as a failed write.
  void close();
  // Records a failure that kept the log from what it should have had.
  void fail(int error);

  bool is_open() const { return fd_ >= 0; }
  // Whether the last byte written ended a line (or nothing was written).
  bool at_line_start() const { return at_line_start_; }
  // The error number of the first failure, or 0.
  int error() const { return error_; }

private:
  int fd_ = -1;
  int error_ = 0;
  bool at_line_start_ = true;
};

}  // namespace runtime
