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

// Whether part occurs anywhere inside value, byte by byte.
bool text_contains(std::string_view value, std::string_view part);

// The lines of content read whole (a list, a listing), split at each line
// feed; the line feed is no part of a line, and a last line feed gives no
// empty line after it. A carriage return stays in its line.
std::vector<std::string_view> text_lines(std::string_view content);

}  // namespace runtime
