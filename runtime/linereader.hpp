// Line input from text files and from standard input.
//
// A line is the bytes up to the next carriage return or line feed, or up to
// the end of the input; only its first 255 bytes are kept and the rest of an
// overlong line is passed over. The line end is a line feed, a carriage
// return followed by a line feed, or a carriage return alone. At the end of
// the input a read gives an empty line without failing.
//
// Every reading loop has the shape "read a line, handle it, stop if at end",
// so an input is handled at least once: an empty file gives one empty line,
// and a last line that ends with a line end gives no extra empty line.
//
// A file that cannot be opened, read or closed ends the program through the
// I/O failure report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace runtime {

class LineReader {
public:
  // Opens path for reading; a failure is reported.
  explicit LineReader(const std::string &path);
  // Reads from a descriptor the reader does not own (standard input).
  static LineReader borrow(int fd);
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;
  LineReader(LineReader &&) = delete;
  LineReader &operator=(LineReader &&) = delete;

  std::string read_line();
  // True when no byte remains to be read.
  bool at_end();
  // Closes the file; a failure is reported.
  void close();

private:
  LineReader(int fd, bool owned);
  // Whether a byte is buffered, reading a block when none is; false at end.
  bool fill();

  int fd_ = -1;
  bool owned_ = false;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  char block_[4096];
};

// The whole content of the file at path; failures are reported as for the
// line reader.
std::string read_whole_file(const std::string &path);

// The whole content of the regular file at path itself: a link is not
// followed, a fifo is opened without waiting for a writer, and only a
// regular file is read. Nothing when there is no such file or it cannot be
// read; for files that may be absent or need not be read at all, so
// nothing is reported.
std::optional<std::string> read_plain_file(const std::string &path);

// The whole content of the open descriptor fd, from where it stands; an
// interrupted read is repeated. Nothing when a read fails, with its error
// number in error (otherwise 0).
std::optional<std::string> read_all(int fd, int &error);

}  // namespace runtime
