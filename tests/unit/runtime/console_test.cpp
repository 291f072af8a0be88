/*
 * Lets eight threads write to one captured standard output and reads it back line by line. A torn
 * line, or a foreign one inside a turn, breaks the comparison.
 */
#include "runtime/console.hpp"
#include "tests/unit/capture.hpp"
#include "tests/unit/tempdir.hpp"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ConsoleTest = TempDirTest;

TEST_F(ConsoleTest, LinesOfSeveralThreadsComeOutWholeAndATurnKeepsOthersOut) {
  constexpr int count = 8, lines = 2000;
  {
    Capture out(STDOUT_FILENO, dir_ + "/out");
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
      threads.emplace_back([t] {
        // Lengths from 100 to 450 and a letter for each thread make a mixed line show.
        std::string tail(100 + 50 * t, static_cast<char>('a' + t));
        for (int i = 0; i < lines; ++i) {
          if (i % 500 == 0) {
            // A turn's lines, and what a command of it writes, stay together.
            runtime::ConsoleTurn turn;
            // Flushed before the direct write, which would otherwise overtake this line.
            runtime::console_line("turn " + std::to_string(t) + " begins");
            runtime::console_flush();
            std::string own = "turn " + std::to_string(t) + " own\n";
            (void)!::write(STDOUT_FILENO, own.data(), own.size());
            runtime::console_line("turn " + std::to_string(t) + " ends");
          }
          runtime::console_line(std::to_string(t) + " " + tail);
        }
      });
    }
    // Joined inside the block, while the capture still stands.
    for (std::thread &thread : threads)
      thread.join();
  }
  std::istringstream text(read("out"));
  std::map<int, int> seen;
  std::string line, expected_next;
  while (std::getline(text, line)) {
    if (!expected_next.empty()) {
      EXPECT_EQ(line, expected_next);
      // After "own" comes "ends", and after that no line is prescribed.
      expected_next = line.ends_with(" own") ? line.substr(0, line.size() - 4) + " ends" : "";
      continue;
    }
    if (line.starts_with("turn ")) {
      ASSERT_TRUE(line.ends_with(" begins")) << line;
      expected_next = line.substr(0, line.size() - 7) + " own";
      continue;
    }
    // One digit is enough for eight threads.
    int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < count) << line;
    EXPECT_EQ(line, std::to_string(t) + " " + std::string(100 + 50 * t, static_cast<char>('a' + t)));
    ++seen[t];
  }
  // Turn lines are not counted, so 2000 plain ones remain for each thread.
  for (int t = 0; t < count; ++t)
    EXPECT_EQ(seen[t], lines) << t;
}

}  // namespace
