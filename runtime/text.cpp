#include "runtime/text.hpp"

namespace runtime {

std::string text_cut(std::string_view value) {
  return std::string(value.substr(0, text_capacity));
}

bool text_contains(std::string_view value, std::string_view part) {
  return value.find(part) != std::string_view::npos;
}

std::vector<std::string_view> text_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find('\n', at);
    if (end == std::string_view::npos)
      end = content.size();
    lines.push_back(content.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace runtime
