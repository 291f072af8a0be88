/*
 * Turns the text of an .info file into download addresses and checksums. read_sources takes the
 * key-to-value map from read_assignments, picks one pair of values for the machine and cuts them
 * into words with split_blanks. ValueReader works on the caller's own position by reference, so
 * the scan goes on from where a value ended, even several lines further down.
 */
#include "packages/branch/info.hpp"

#include <sys/utsname.h>
#include <utility>

namespace packages {

namespace {

bool is_key_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the text of one assignment's value starting at content[at] and
// leaves at just after it.
class ValueReader {
public:
  ValueReader(std::string_view content, std::size_t &at) : s_(content), at_(at) {}

  std::string read() {
    std::string value;
    if (at_ < s_.size() && s_[at_] == '"')
      read_double_quoted(value);
    else if (at_ < s_.size() && s_[at_] == '\'')
      read_single_quoted(value);
    else
      read_bare(value);
    return value;
  }

private:
  // The length of a backslash-line-end continuation at at_, or 0.
  std::size_t continuation() const {
    // substr throws for a start past the end, so the loops test at_ < s_.size() before they call
    // this. A remainder that is too short merely compares unequal.
    if (s_.substr(at_, 2) == "\\\n")
      return 2;
    if (s_.substr(at_, 3) == "\\\r\n")
      return 3;
    return 0;
  }

  void read_double_quoted(std::string &value) {
    ++at_;
    while (at_ < s_.size() && s_[at_] != '"') {
      if (std::size_t skip = continuation()) {
        at_ += skip;
      } else if (s_[at_] == '\\' && at_ + 1 < s_.size() &&
                 std::string_view("$`\"\\").find(s_[at_ + 1]) != std::string_view::npos) {
        // The backslash goes and the next byte is taken literally, so \" does not close the value.
        // Before any other byte the backslash stays: \n remains two characters.
        value += s_[at_ + 1];
        at_ += 2;
      } else {
        value += s_[at_++];
      }
    }
    if (at_ < s_.size())
      ++at_;  // the closing quote; an unclosed value runs to the end
  }

  void read_single_quoted(std::string &value) {
    std::size_t end = s_.find('\'', at_ + 1);
    if (end == std::string_view::npos)
      end = s_.size();
    // Nothing is an escape here, so a backslash at a line end stays in the value with its line
    // end. When the opening quote is the last byte, the start equals the size and the value is
    // empty.
    value = std::string(s_.substr(at_ + 1, end - at_ - 1));
    at_ = end < s_.size() ? end + 1 : end;
  }

  void read_bare(std::string &value) {
    while (at_ < s_.size() && !is_blank(s_[at_])) {
      // Tested before the byte is taken: otherwise the backslash would join the value and the line
      // end after it would end it.
      if (std::size_t skip = continuation())
        at_ += skip;
      else
        value += s_[at_++];
    }
  }

  std::string_view s_;
  std::size_t &at_;
};

// Moves at to the start of the next line.
void skip_line(std::string_view content, std::size_t &at) {
  std::size_t end = content.find('\n', at);
  at = end == std::string_view::npos ? content.size() : end + 1;
}

// Whether a download list is the one word given.
bool is_only(const std::vector<std::string> &urls, std::string_view word) {
  return urls.size() == 1 && urls[0] == word;
}

}  // namespace

std::map<std::string, std::string> read_assignments(std::string_view content) {
  std::map<std::string, std::string> assignments;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t key_end = at;
    while (key_end < content.size() && is_key_byte(content[key_end]))
      ++key_end;
    if (key_end > at && key_end < content.size() && content[key_end] == '=') {
      std::string key(content.substr(at, key_end - at));
      at = key_end + 1;
      assignments[key] = ValueReader(content, at).read();
    }
    // Drops what follows the value on its last line, so that it is not taken for a key. A bare
    // empty value leaves at on its own line end, so the next line is not lost.
    skip_line(content, at);
  }
  return assignments;
}

std::vector<std::string> split_blanks(std::string_view value) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && is_blank(value[at]))
      ++at;
    std::size_t end = at;
    while (end < value.size() && !is_blank(value[end]))
      ++end;
    if (end > at)
      words.emplace_back(value.substr(at, end - at));
    at = end;
  }
  return words;
}

Sources read_sources(std::string_view content, std::string_view machine) {
  std::map<std::string, std::string> assignments = read_assignments(content);
  auto value_of = [&](const char *key) -> std::string_view {
    auto found = assignments.find(key);
    return found == assignments.end() ? std::string_view() : std::string_view(found->second);
  };
  Sources sources;
  std::vector<std::string> x86_64 = split_blanks(value_of("DOWNLOAD_x86_64"));
  // Both lists come from the same branch, so a checksum is not paired with an address of the other
  // set.
  if (machine == "x86_64" && !x86_64.empty() && !is_only(x86_64, "UNTESTED")) {
    sources.urls = std::move(x86_64);
    sources.md5sums = split_blanks(value_of("MD5SUM_x86_64"));
  } else {
    sources.urls = split_blanks(value_of("DOWNLOAD"));
    sources.md5sums = split_blanks(value_of("MD5SUM"));
  }
  // Tested after the choice: UNSUPPORTED in DOWNLOAD_x86_64 gives no urls on x86_64 and does not
  // fall back to DOWNLOAD.
  if (is_only(sources.urls, "UNSUPPORTED"))
    sources.urls.clear();
  return sources;
}

std::string machine_name() {
  struct utsname u;
  if (::uname(&u) != 0)
    return "unknown";  // uname fails only for a bad buffer address
  return u.machine;
}

std::string_view archive_name(std::string_view URL) {
  // Without a "/", rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text. An
  // address ending in "/" gives an empty name.
  return URL.substr(URL.rfind('/') + 1);
}

}  // namespace packages
