#include "packages/branch/accounts.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "runtime/linereader.hpp"
#include "runtime/shell.hpp"
#include "runtime/text.hpp"

namespace packages {

namespace {

constexpr std::size_t longest_name = 32;
constexpr std::size_t longest_id = 10;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A byte of a word that no shell reads as anything but itself.
bool is_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-.,/+:@%=").find(c) != std::string_view::npos;
}

bool is_plain_word(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), is_plain);
}

// What a double-quoted word may hold: no byte the shell would expand or
// end the quote at, no control byte.
bool fits_double_quotes(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte != 0x7f && c != '"' && c != '$' && c != '`' && c != '\\';
}

// The words of text as the shell would split them, when every word is
// plain or quoted whole; nothing otherwise.
std::optional<std::vector<std::string>> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && is_blank(text[i]))
      ++i;
    if (i == text.size())
      return words;
    std::string word;
    char quote = text[i];
    if (quote == '\'' || quote == '"') {
      std::size_t end = text.find(quote, i + 1);
      if (end == std::string_view::npos)
        return std::nullopt;
      word = std::string(text.substr(i + 1, end - i - 1));
      for (char c : word) {
        bool fits = quote == '"' ? fits_double_quotes(c)
                                 : static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
        if (!fits)
          return std::nullopt;
      }
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < text.size() && is_plain(text[end]))
        ++end;
      word = std::string(text.substr(i, end - i));
      if (word.empty())
        return std::nullopt;  // a byte the shell reads as more than itself
      i = end;
    }
    if (i < text.size() && !is_blank(text[i]))
      return std::nullopt;  // a word quoted in part, or one that goes on in shell text
    words.push_back(std::move(word));
  }
}

// A user or group name as useradd and groupadd take it.
bool is_account_name(std::string_view name) {
  if (name.empty() || name.size() > longest_name)
    return false;
  char first = name[0];
  bool starts_well = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                     first == '_';
  return starts_well && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
         });
}

bool is_id(std::string_view id) {
  return !id.empty() && id.size() <= longest_id &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_group(std::string_view group) { return is_account_name(group) || is_id(group); }

bool is_group_list(std::string_view groups) {
  if (groups.empty() || groups.back() == ',')
    return false;
  while (!groups.empty()) {
    std::size_t comma = groups.find(',');
    if (!is_group(groups.substr(0, comma)))
      return false;
    groups = comma == std::string_view::npos ? std::string_view() : groups.substr(comma + 1);
  }
  return true;
}

bool is_absolute_path(std::string_view path) {
  return path.starts_with('/') && std::all_of(path.begin(), path.end(), [](char c) {
           return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != ':';
         });
}

// A comment of the user database: one field, so no ":".
bool is_comment(std::string_view comment) {
  return std::all_of(comment.begin(), comment.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != ':';
  });
}

// The options a form takes: those with a value and the check of the value,
// and those that stand alone.
struct Option {
  std::string_view flag;
  bool (*valid)(std::string_view);  // nullptr: takes no value
};

constexpr Option group_options[] = {{"-g", is_id}, {"-r", nullptr}};
constexpr Option user_options[] = {{"-u", is_id},         {"-g", is_group},
                                   {"-G", is_group_list}, {"-d", is_absolute_path},
                                   {"-s", is_absolute_path}, {"-c", is_comment},
                                   {"-r", nullptr},       {"-m", nullptr},
                                   {"-M", nullptr}};

// Whether the words after the program are options of options, each once,
// then one name.
template <std::size_t N>
bool of_the_form(const std::vector<std::string> &words, const Option (&options)[N]) {
  std::set<std::string_view> given;
  std::size_t i = 1;
  while (i + 1 < words.size()) {
    const Option *option = nullptr;
    for (const Option &known : options) {
      if (words[i] == known.flag)
        option = &known;
    }
    if (option == nullptr || !given.insert(option->flag).second)
      return false;
    if (option->valid != nullptr) {
      if (i + 2 >= words.size() || !option->valid(words[i + 1]))
        return false;  // the value, and a name after it
      ++i;
    }
    ++i;
  }
  if (given.contains("-m") && given.contains("-M"))
    return false;
  return i + 1 == words.size() && is_account_name(words[i]);
}

// The line after the blanks and the "#" or "$ " a README puts before a
// command.
std::string_view command_part(std::string_view line) {
  auto skip_blanks = [&line] {
    while (!line.empty() && is_blank(line.front()))
      line.remove_prefix(1);
  };
  skip_blanks();
  if (line.starts_with('#')) {
    line.remove_prefix(1);
    skip_blanks();
  } else if (line.starts_with("$ ")) {
    line.remove_prefix(2);
    skip_blanks();
  }
  return line;
}

}  // namespace

std::optional<AccountCommand> account_command(std::string_view line) {
  if (line.ends_with('\r'))
    line.remove_suffix(1);  // the line end of a text written elsewhere
  std::string_view command = command_part(line);
  if (!command.starts_with("groupadd") && !command.starts_with("useradd"))
    return std::nullopt;
  std::optional<std::vector<std::string>> words = split_words(command);
  if (!words || words->size() < 2)
    return std::nullopt;
  AccountCommand found;
  if ((*words)[0] == "groupadd" && of_the_form(*words, group_options))
    found.kind = AccountCommand::Kind::group;
  else if ((*words)[0] == "useradd" && of_the_form(*words, user_options))
    found.kind = AccountCommand::Kind::user;
  else
    return std::nullopt;
  found.name = words->back();
  found.words = std::move(*words);
  return found;
}

std::vector<AccountCommand> account_commands(std::string_view text) {
  std::vector<AccountCommand> groups, users;
  auto known = [](const std::vector<AccountCommand> &commands, const std::string &name) {
    return std::any_of(commands.begin(), commands.end(),
                       [&name](const AccountCommand &command) { return command.name == name; });
  };
  for (std::string_view line : runtime::text_lines(text)) {
    std::optional<AccountCommand> command = account_command(line);
    if (!command)
      continue;
    std::vector<AccountCommand> &kind =
        command->kind == AccountCommand::Kind::group ? groups : users;
    if (!known(kind, command->name))
      kind.push_back(std::move(*command));
  }
  groups.insert(groups.end(), std::make_move_iterator(users.begin()),
                std::make_move_iterator(users.end()));
  return groups;
}

std::vector<AccountCommand> recipe_account_commands(const std::string &PATH,
                                                    const std::string &NAME) {
  std::string text;
  for (const std::string &file : {PATH + "README", PATH + NAME + ".SlackBuild"}) {
    if (std::optional<std::string> content = runtime::read_plain_file(file))
      text += *content + "\n";
  }
  return account_commands(text);
}

std::string account_command_text(const AccountCommand &command) {
  std::string text;
  for (const std::string &word : command.words)
    text += (text.empty() ? "" : " ") + (is_plain_word(word) ? word : runtime::shell_word(word));
  return text;
}

}  // namespace packages
