// Shell word quoting: a quoted value is taken by the shell as the value's
// literal text.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz/property.hpp"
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

// What /bin/sh -c "printf %s WORD" prints.
std::string printed_by_shell(const std::string &word) {
  std::string command = "printf %s " + word;
  FILE *shell = popen(command.c_str(), "r");
  PROPERTY(shell != nullptr);
  std::string printed;
  char block[4096];
  // libFuzzer's timeout alarm interrupts reads: read again then.
  for (;;) {
    ssize_t n = read(fileno(shell), block, sizeof block);
    if (n > 0)
      printed.append(block, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  int status = pclose(shell);
  if (status != 0)
    std::fprintf(stderr, "shell: status %d, %s\n", status, status < 0 ? std::strerror(errno) : "");
  PROPERTY(status == 0);
  return printed;
}

// A fixed one in 64 of the inputs, so that a kept input is run again.
bool sampled(std::string_view value) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : value)
    hash = (hash ^ c) * 16777619u;
  return hash % 64 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view value(reinterpret_cast<const char *>(data), size);
  if (value.find('\0') != std::string_view::npos)
    return -1;  // a command line cannot hold one
  std::string word = runtime::shell_word(value);
  PROPERTY(unquote(word) == value);
  if (sampled(value))
    PROPERTY(printed_by_shell(word) == value);
  return 0;
}
