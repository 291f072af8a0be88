// What /bin/sh prints for a command line, for the targets whose property
// is how the shell itself takes a text; run for a fixed share of the inputs
// only (sampled), as a shell per input would slow the run down to nothing.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz/property.hpp"

// What /bin/sh -c COMMAND prints on its standard output; it must end with
// status 0.
inline std::string shell_output(const std::string &command) {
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
inline bool sampled(std::string_view value) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : value)
    hash = (hash ^ c) * 16777619u;
  return hash % 64 == 0;
}
