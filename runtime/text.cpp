#include "runtime/text.hpp"

namespace runtime {

std::string text_cut(std::string_view value) {
  return std::string(value.substr(0, text_capacity));
}

bool text_contains(std::string_view value, std::string_view part) {
  return value.find(part) != std::string_view::npos;
}

}  // namespace runtime
