// Files written under temporary names beside the places they are for and
// then put in place together, so that the repository is as it was until
// every new file is whole and then as it is meant to be.
//
// Each file is staged under a hidden name in the directory of its place
// (".NAME.XXXXXX", mode 0644, flushed to the disk), which the lists never
// show. commit() renames them onto their places in the order they were
// staged; what was not put in place is removed when the object goes, also
// when the run ends early (the I/O failure report, or an interrupt, which
// is then said in the line given).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/termination.hpp"

namespace packages {

class StagedFiles {
public:
  // interrupted: the line said when a signal ends the run before the files
  // are in place, with the signal's name after it ("Interrupt").
  explicit StagedFiles(std::string interrupted);
  ~StagedFiles();
  StagedFiles(const StagedFiles &) = delete;
  StagedFiles &operator=(const StagedFiles &) = delete;

  // Stages content for path; the temporary file, or nothing with errno set.
  std::optional<std::string> stage(const std::string &path, std::string_view content);

  // Stages the file at source for path: a hard link to it where both lie on
  // one file system, otherwise a copy; the file at source stays.
  std::optional<std::string> stage_copy(const std::string &path, const std::string &source);

  // Stages an empty file for path, for a program to write into.
  std::optional<std::string> stage_empty(const std::string &path) { return stage(path, {}); }

  // Puts every staged file in place, in order; false with errno set when a
  // rename fails (those before it are in place then).
  bool commit();

private:
  void remove_staged();

  runtime::LeftoverGuard guard_;  // made first, gone last
  std::string interrupted_;
  std::vector<std::pair<std::string, std::string>> staged_;  // temporary, place
  bool done_ = false;
};

}  // namespace packages
