// Console output and the console answer.
//
// Output goes to standard output. When standard output is a terminal every
// write is passed on at once, so a prompt without a line end shows before
// the answer is read; otherwise output is passed on in blocks, and always
// before an external command starts, before an answer is read and at the
// end of the program. A failed or short write ends the program through the
// I/O failure report with "Disk Full".
//
// Threads may write at once: each text written goes out whole, never cut
// into by another thread's, and a thread holding the console (ConsoleTurn)
// has it to itself until it lets go.
//
// The answer is one line of standard input by the line rules of the line
// reader. Standard input is read ahead in blocks: what is typed beyond an
// answer waits for the next answer and is not seen by external commands.
// At the end of input the answer is empty.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Makes sure descriptors 0, 1 and 2 are open, so that no file the program
// or its commands open takes their place. A descriptor found closed is
// opened on /dev/null, and the console acts on it as on a closed one: a
// read of the answer or a write of output fails.
void console_start();

void console_write(std::string_view text);
// text followed by a line end (a single line feed).
void console_line(std::string_view text = {});
// Passes on all pending output.
void console_flush();
// Passes on what it can of the pending output, ignoring failures; for the
// end of the program through the I/O failure report.
void console_pass_on_pending();

// text and a line end on standard error, after the pending output; a
// failure to write it is passed over, as standard error is the last place
// to say anything.
void console_error_line(std::string_view text);

std::string console_answer();

// The console held by the calling thread while the object lives: what other
// threads write waits, so that what this one writes, and what the commands
// it runs write to the same streams, comes out in one piece.
class ConsoleTurn {
public:
  ConsoleTurn();
  ~ConsoleTurn();
  ConsoleTurn(const ConsoleTurn &) = delete;
  ConsoleTurn &operator=(const ConsoleTurn &) = delete;
};

// Asks question (a display line, cut at 255 bytes) with the prompt ">"
// and reads the answer; true only for "y", so the end of input is no.
bool console_yes(std::string_view question);

}  // namespace runtime
