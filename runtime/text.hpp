// Text values: byte strings that pass through unchanged, compared byte by
// byte and case-sensitively.
//
// Names, paths, patterns and command lines are held whole. The capacity of
// 255 bytes is applied only where it is displayed behaviour: lines read from
// text files, display lines such as the README lines, and the values taken
// from the environment and the command line for display (USER, PKG).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

inline constexpr std::size_t text_capacity = 255;

// The first 255 bytes of value.
std::string text_cut(std::string_view value);

// A display line: the first 255 bytes of value, cut before a UTF-8
// character that the 255th byte would split (a lead byte and its
// continuation bytes stay together; bytes that are no UTF-8 are cut where
// they fall).
std::string display_cut(std::string_view value);

// Text from the repository as the terminal is shown it: every control
// character but tab (C0, DEL, and C1 as UTF-8 writes it, C2 80 to C2 9F)
// is a "?", so that nothing in a recipe can move the cursor, retitle the
// terminal or erase what it shows. Every other byte passes unchanged.
std::string text_shown(std::string_view value);

// A line as a message quotes it for the administrator to see every byte:
// printable ASCII as it is, every other byte (a tab, a byte-order mark) as
// \xHH, two upper-case hexadecimal digits.
std::string text_escaped(std::string_view value);

// Whether part occurs anywhere inside value, byte by byte.
bool text_contains(std::string_view value, std::string_view part);

// The lines of content read whole (a list, a listing), split at each line
// feed; the line feed is no part of a line, and a last line feed gives no
// empty line after it. A carriage return stays in its line.
std::vector<std::string_view> text_lines(std::string_view content);

// The lines of a text file read whole, never cut: split where the line
// reader splits them (a line feed, a carriage return and a line feed, or a
// carriage return alone); a last line end gives no empty line after it.
std::vector<std::string_view> file_lines(std::string_view content);

}  // namespace runtime
