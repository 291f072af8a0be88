// A line of a README or SlackBuild that may run groupadd or useradd
// (packages/branch/accounts.hpp).
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/property.hpp"
#include "fuzz/shelloutput.hpp"
#include "packages/branch/accounts.hpp"

namespace {

bool has_control_byte(std::string_view word) {
  for (unsigned char c : word) {
    if (c < 0x20 || c == 0x7f)
      return true;
  }
  return false;
}

// The options of each form, those that take a value first.
const std::set<std::string> group_values = {"-g"}, group_flags = {"-r"};
const std::set<std::string> user_values = {"-u", "-g", "-G", "-d", "-s", "-c"},
                            user_flags = {"-r", "-m", "-M"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view line(reinterpret_cast<const char *>(data), size);
  if (line.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos)
    return -1;  // one line of a text, as the reader gives it
  std::optional<packages::AccountCommand> command = packages::account_command(line);
  // The prefixes a README puts before a command change nothing, on a
  // line that has none of its own.
  std::string_view start = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
  for (const char *prefix : {"# ", "\t$ ", " #\t"}) {
    if (start.starts_with('#') || start.starts_with('$'))
      break;
    std::optional<packages::AccountCommand> prefixed =
        packages::account_command(std::string(prefix) + std::string(line));
    PROPERTY(prefixed.has_value() == command.has_value() &&
             (!command || prefixed->words == command->words));
  }
  if (!command)
    return 0;
  const std::vector<std::string> &words = command->words;
  bool group = command->kind == packages::AccountCommand::Kind::group;
  PROPERTY(words.size() >= 2 && words[0] == (group ? "groupadd" : "useradd"));
  PROPERTY(words.back() == command->name && !command->name.empty() &&
           command->name[0] != '-');
  const std::set<std::string> &values = group ? group_values : user_values;
  const std::set<std::string> &flags = group ? group_flags : user_flags;
  std::set<std::string> given;
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    PROPERTY(values.contains(words[i]) || flags.contains(words[i]));
    PROPERTY(given.insert(words[i]).second);
    if (values.contains(words[i]))
      ++i;  // its value
  }
  PROPERTY(!(given.contains("-m") && given.contains("-M")));
  for (const std::string &word : words)
    PROPERTY(!has_control_byte(word));
  // The words are those the shell takes from the line.
  if (sampled(line)) {
    std::string shown;
    for (const std::string &word : words)
      shown += word + '\n';
    std::string_view part = line.substr(line.find(group ? "groupadd" : "useradd"));
    if (part.ends_with('\r'))
      part.remove_suffix(1);  // a line end, not part of the last word
    PROPERTY(shell_output("set -- " + std::string(part) +
                          "; printf '%s\\n' \"$@\"") == shown);
  }
  return 0;
}
