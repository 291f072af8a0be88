#include "packages/build/options.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/iofailure.hpp"
#include "runtime/linereader.hpp"
#include "runtime/rootonly.hpp"
#include "runtime/shell.hpp"
#include "runtime/statefile.hpp"
#include "runtime/text.hpp"

namespace packages {

namespace {

constexpr mode_t directory_mode = 0755;
constexpr mode_t file_mode = 0644;

bool is_variable_name(std::string_view VAR) {
  if (VAR.empty() || (VAR[0] >= '0' && VAR[0] <= '9'))
    return false;
  for (char c : VAR) {
    bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_';
    if (!word)
      return false;
  }
  return true;
}

std::string refusal_of(const std::string &path) {
  return "Refusing " + path + ": it may be changed by others than root.";
}

enum class Standing { missing, trusted, changeable };

// Whether the file at path is there, and whether it is a regular file only
// root can change (anything else can be fed or swapped by others).
Standing standing_of(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return Standing::missing;
    runtime::io_failure(errno);
  }
  return S_ISREG(st.st_mode) && runtime::only_root_may_change(st) ? Standing::trusted
                                                                  : Standing::changeable;
}

// The refusal for the options directory, or empty: it, and every directory
// above it, must be root's alone (a missing one holds no options).
std::string directory_refusal(const std::string &OPTIONS_DIR) {
  int error = 0;
  if (runtime::only_root_may_change_place(OPTIONS_DIR, error) || error == ENOENT)
    return {};
  if (error != 0 && error != ENOTDIR)
    runtime::io_failure(error);
  return refusal_of(OPTIONS_DIR);
}

// Whether a line of an options file says nothing: blanks at most.
bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The assignments, each VAR once, at the place of its last one.
std::vector<std::string> last_of_each(const std::vector<std::string> &assignments) {
  std::vector<std::string> kept;
  for (const std::string &assignment : assignments) {
    std::erase_if(kept, [&](const std::string &earlier) {
      return variable_of(earlier) == variable_of(assignment);
    });
    kept.push_back(assignment);
  }
  return kept;
}

// Makes the directory path, mode 0755, when it is missing.
void make_directory(const std::string &path) {
  if (::mkdir(path.c_str(), directory_mode) == 0) {
    // The umask narrows mkdir's mode; the directory gets it whole.
    if (::chmod(path.c_str(), directory_mode) != 0)
      runtime::io_failure(errno);
  } else if (errno != EEXIST) {
    runtime::io_failure(errno);
  }
}

// Writes content into OPTIONS_DIR/NAME by way of a new file renamed over
// it, so that a build never reads half of it.
void replace_file(const std::string &OPTIONS_DIR, const std::string &NAME,
                  const std::string &content) {
  if (!runtime::replace_state_file(OPTIONS_DIR + "/" + NAME, content, runtime::Flush::to_disk,
                                   file_mode))
    runtime::io_failure(errno);
}

// The directory that holds OPTIONS_DIR, or empty for a top directory.
std::string parent_of(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string_view variable_of(std::string_view assignment) {
  return assignment.substr(0, assignment.find('='));
}

bool sets_variable(const std::vector<std::string> &assignments, std::string_view VAR) {
  for (const std::string &assignment : assignments) {
    if (assignment.size() > VAR.size() && variable_of(assignment) == VAR)
      return true;
  }
  return false;
}

std::string option_fault(std::string_view assignment) {
  std::string VAR(variable_of(assignment));
  if (!is_variable_name(VAR))
    return VAR + " is not a variable name.";
  for (std::string_view reserved : reserved_variables) {
    if (VAR == reserved)
      return VAR + " is set by pkgkiln for every build.";
  }
  if (assignment.find_first_of("\n\r") != std::string_view::npos)
    return "The value of " + VAR + " holds a line end.";
  if (assignment.size() == VAR.size())
    return VAR + " is not a variable name.";  // a word without "="
  return {};
}

SavedOptions saved_options(const std::string &OPTIONS_DIR, const std::string &NAME) {
  SavedOptions options;
  std::string path = OPTIONS_DIR + "/" + NAME;
  options.refusal = directory_refusal(OPTIONS_DIR);
  Standing file = options.refusal.empty() ? standing_of(path) : Standing::missing;
  if (file == Standing::changeable)
    options.refusal = refusal_of(path);
  if (file != Standing::trusted)
    return options;
  std::vector<std::string> lines;
  std::string content = runtime::read_whole_file(path);
  std::size_t number = 0;
  for (std::string_view line : runtime::file_lines(content)) {
    ++number;
    if (is_blank_line(line))
      continue;
    if (!option_fault(line).empty()) {
      // An edit by hand that would be lost, or taken for what it is not.
      options.refusal = path + ":" + std::to_string(number) +
                        ": not an option: " + runtime::text_escaped(line);
      return options;
    }
    lines.emplace_back(line);
  }
  options.assignments = last_of_each(lines);
  return options;
}

bool has_saved_options(const std::string &OPTIONS_DIR, const std::string &NAME) {
  struct stat st;
  return ::lstat((OPTIONS_DIR + "/" + NAME).c_str(), &st) == 0;
}

std::string environment_fault(const std::string &NAME,
                              const std::vector<std::string> &assignments) {
  for (const std::string &assignment : assignments) {
    if (assignment.size() >= runtime::exec_string_limit())
      return "Refusing " + NAME + ": the option " + std::string(variable_of(assignment)) +
             " is longer than the kernel takes in a build's environment (" +
             std::to_string(runtime::exec_string_limit() - 1) + " bytes).";
  }
  if (!runtime::fits_exec_limit(assignments))
    return "Refusing " + NAME + ": its options are longer than the kernel takes in a build's "
                                "environment.";
  return {};
}

std::string save_options(const std::string &OPTIONS_DIR, const std::string &NAME,
                         const std::vector<std::string> &assignments) {
  if (std::string refusal = directory_refusal(OPTIONS_DIR); !refusal.empty())
    return refusal;
  if (std::string parent = parent_of(OPTIONS_DIR); !parent.empty())
    make_directory(parent);
  make_directory(OPTIONS_DIR);
  // Made now, where it was missing: it is checked as made.
  if (std::string refusal = directory_refusal(OPTIONS_DIR); !refusal.empty())
    return refusal;
  std::string content;
  for (const std::string &assignment : last_of_each(assignments))
    content += assignment + "\n";
  replace_file(OPTIONS_DIR, NAME, content);
  return {};
}

std::string clear_options(const std::string &OPTIONS_DIR, const std::string &NAME) {
  if (std::string refusal = directory_refusal(OPTIONS_DIR); !refusal.empty())
    return refusal;
  if (::unlink((OPTIONS_DIR + "/" + NAME).c_str()) != 0 && errno != ENOENT)
    runtime::io_failure(errno);
  return {};
}

std::string options_text(const std::vector<std::string> &assignments) {
  std::string text;
  for (const std::string &assignment : assignments)
    text += (text.empty() ? "" : " ") + assignment;
  return text;
}

}  // namespace packages
