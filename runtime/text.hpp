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

namespace runtime {

inline constexpr std::size_t text_capacity = 255;

// The first 255 bytes of value.
std::string text_cut(std::string_view value);

// Whether part occurs anywhere inside value, byte by byte.
bool text_contains(std::string_view value, std::string_view part);

}  // namespace runtime
