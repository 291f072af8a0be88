// Shell word quoting: a quoted value is taken by the shell as the value's
// literal text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/property.hpp"
#include "fuzz/shelloutput.hpp"
#include "runtime/shell.hpp"

namespace {

// The text of word when it is made only of '...' parts and \' quotes, the
// two forms in which the shell expands nothing; nothing otherwise.
std::optional<std::string> unquote(std::string_view word) {
  std::string text;
  std::size_t at = 0;
  while (at < word.size()) {
    if (word.substr(at, 2) == "\\'") {
      text += '\'';
      at += 2;
    } else if (word[at] == '\'') {
      std::size_t end = word.find('\'', at + 1);
      if (end == std::string_view::npos)
        return std::nullopt;
      text += word.substr(at + 1, end - at - 1);
      at = end + 1;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view value(reinterpret_cast<const char *>(data), size);
  if (value.find('\0') != std::string_view::npos)
    return -1;  // a command line cannot hold one
  std::string word = runtime::shell_word(value);
  PROPERTY(unquote(word) == value);
  if (sampled(value))
    PROPERTY(shell_output("printf %s " + word) == value);
  return 0;
}
