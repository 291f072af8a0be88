#include "packages/build/options.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/iofailure.hpp"
#include "runtime/linereader.hpp"
#include "runtime/rootonly.hpp"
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

// Whether path is there, and whether only root can change it: a directory
// when directory is true, a regular file otherwise (anything else can be
// fed or swapped by others).
Standing standing_of(const std::string &path, bool directory) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return Standing::missing;
    runtime::io_failure(errno);
  }
  bool right_kind = directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  return right_kind && runtime::only_root_may_change(st) ? Standing::trusted
                                                          : Standing::changeable;
}

// The refusal for the options directory, or empty.
std::string directory_refusal(const std::string &OPTIONS_DIR) {
  return standing_of(OPTIONS_DIR, true) == Standing::changeable ? refusal_of(OPTIONS_DIR)
                                                                : std::string();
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
  Standing file = options.refusal.empty() ? standing_of(path, false) : Standing::missing;
  if (file == Standing::changeable)
    options.refusal = refusal_of(path);
  if (file != Standing::trusted)
    return options;
  std::vector<std::string> lines;
  std::string content = runtime::read_whole_file(path);
  for (std::string_view line : runtime::text_lines(content)) {
    if (option_fault(line).empty())
      lines.emplace_back(line);
  }
  options.assignments = last_of_each(lines);
  return options;
}

std::string save_options(const std::string &OPTIONS_DIR, const std::string &NAME,
                         const std::vector<std::string> &assignments) {
  if (std::string refusal = directory_refusal(OPTIONS_DIR); !refusal.empty())
    return refusal;
  if (std::string parent = parent_of(OPTIONS_DIR); !parent.empty())
    make_directory(parent);
  make_directory(OPTIONS_DIR);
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
