// The signal state a /proc status file shows, for the tests of the units
// that start commands.
#pragma once

#include <fstream>
#include <string>

// The ignored and blocked signals among 1 to 31 in a /proc status file's
// SigIgn and SigBlk lines. glibc's process creation leaves its own internal
// real-time signals (32 and 33) ignored in every command it starts.
inline std::string signal_state(const std::string &status_path) {
  std::ifstream in(status_path);
  std::string line, state;
  while (std::getline(in, line)) {
    if (line.starts_with("SigIgn:") || line.starts_with("SigBlk:")) {
      unsigned long long bits = std::stoull(line.substr(8), nullptr, 16);
      state += line.substr(0, 7) + std::to_string(bits & 0x7fffffffULL) + "\n";
    }
  }
  return state;
}
