// Reading a package's .info file: the source archives to download for this
// machine and their checksums.
//
// The file is read as shell-style assignments KEY="value" without handing
// it to a shell. A key stands at the start of a line; a value may be double
// quoted, single quoted or bare, and a backslash at the end of a line
// continues it on the next. The last assignment of a key counts. Where the
// machine is x86_64, a DOWNLOAD_x86_64 that is set and is not "UNTESTED"
// takes the place of DOWNLOAD, and MD5SUM_x86_64 that of MD5SUM.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace packages {

// Every assignment of content, key to value, the last one of a key counting.
std::map<std::string, std::string> read_assignments(std::string_view content);

// value split at blanks (spaces, tabs, line ends), empty words dropped.
std::vector<std::string> split_blanks(std::string_view value);

struct Sources {
  std::vector<std::string> urls;     // empty when there is no usable source
  std::vector<std::string> md5sums;  // in the order of urls; may be fewer
};

// The sources that content names for machine (as uname -m gives it). A
// missing or empty DOWNLOAD, or "UNSUPPORTED", gives no urls.
Sources read_sources(std::string_view content, std::string_view machine);

// The machine name as uname -m gives it ("x86_64").
std::string machine_name();

// The file name a download of URL is saved under in the package
// directory: the part after its last "/" (all of URL when it has none).
std::string_view archive_name(std::string_view URL);

}  // namespace packages
