// A private directory: made with mkdtemp(3) inside a given directory (mode
// 0700, a name no other process can have chosen), and removed with all it
// holds when the object goes. GnuPG's home for one step lives in one.
#pragma once

#include <string>

namespace runtime {

class PrivateDirectory {
public:
  // Makes parent + "/" + stem + six random characters; a failure ends the
  // program through the I/O failure report. Pending console output is
  // passed on first, so that a failed write ends the program before there
  // is a directory to leave behind.
  PrivateDirectory(const std::string &parent, const std::string &stem);
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory &) = delete;
  PrivateDirectory &operator=(const PrivateDirectory &) = delete;

  const std::string &path() const { return path_; }

private:
  std::string path_;
};

}  // namespace runtime
