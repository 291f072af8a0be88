// The standard output of a shell command, for tests that compare with what
// a system program (tar, gunzip) makes of a file.
#pragma once

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

// The whole standard output of command, run by the shell, which must end
// with status 0.
inline std::string command_output(const std::string &command) {
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return output;
  char block[4096];
  std::size_t n;
  while ((n = fread(block, 1, sizeof block, pipe)) > 0)
    output.append(block, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}
