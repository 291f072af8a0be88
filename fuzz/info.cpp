// .info files: the assignments read from them and the sources chosen for
// x86_64 and for another machine.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.hpp"
#include "packages/branch/info.hpp"

namespace {

using Words = std::vector<std::string>;

bool is_key_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool usable_word(const std::string &word) {
  if (word.empty())
    return false;
  for (char c : word)
    if (is_blank(c))
      return false;
  return true;
}

// The words of value between blanks.
Words words(const std::string &value) {
  Words found;
  std::string word;
  for (char c : value + ' ') {
    if (!is_blank(c)) {
      word += c;
    } else if (!word.empty()) {
      found.push_back(word);
      word.clear();
    }
  }
  return found;
}

// What read_sources must give, from the assignments: on x86_64 the _x86_64
// keys when DOWNLOAD_x86_64 holds a word list other than "UNTESTED"; a list
// that is just "UNSUPPORTED" is no source.
packages::Sources expected_sources(const std::map<std::string, std::string> &assignments,
                                   std::string_view machine) {
  auto words_of = [&](const char *key) {
    auto found = assignments.find(key);
    return found == assignments.end() ? Words() : words(found->second);
  };
  bool own = machine == "x86_64" && !words_of("DOWNLOAD_x86_64").empty() &&
             words_of("DOWNLOAD_x86_64") != Words{"UNTESTED"};
  packages::Sources sources;
  sources.urls = words_of(own ? "DOWNLOAD_x86_64" : "DOWNLOAD");
  sources.md5sums = words_of(own ? "MD5SUM_x86_64" : "MD5SUM");
  if (sources.urls == Words{"UNSUPPORTED"})
    sources.urls.clear();
  return sources;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view content(reinterpret_cast<const char *>(data), size);
  std::map<std::string, std::string> assignments = packages::read_assignments(content);
  for (const auto &[key, value] : assignments) {
    // A key is a name standing at the start of a line, before an "=".
    PROPERTY(!key.empty());
    for (char c : key)
      PROPERTY(is_key_byte(c));
    PROPERTY(content.starts_with(key + "=") || content.find("\n" + key + "=") != content.npos);
  }

  for (std::string_view machine : {"x86_64", "i586"}) {
    packages::Sources sources = packages::read_sources(content, machine);
    for (const std::string &url : sources.urls)
      PROPERTY(usable_word(url));
    for (const std::string &md5sum : sources.md5sums)
      PROPERTY(usable_word(md5sum));
    packages::Sources expected = expected_sources(assignments, machine);
    PROPERTY(sources.urls == expected.urls);
    PROPERTY(sources.md5sums == expected.md5sums);
  }
  return 0;
}
