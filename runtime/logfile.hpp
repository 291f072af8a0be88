// A log file: created new (O_CREAT|O_EXCL|O_NOFOLLOW, with the mode given,
// which the umask does not narrow), so that whatever stands at its name
// already (a file, a symbolic link, a fifo someone made there) is never
// opened, and an open never waits; written whole or not at all, and never
// a reason to stop what it records: the first failure, of the creation or
// of a write, is kept, and every write after it is passed over.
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

  // Creates the file name in the open directory at; false when it cannot
  // be had, the reason in error(): EEXIST when something stands at the
  // name.
  bool create(int at, const std::string &name, mode_t mode);
  // The same for the file at path.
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
