#include "runtime/text.hpp"

namespace runtime {

namespace {

// The lines of content, split at each of the bytes ends, a carriage return
// and a line feed being one line end; none after a last line end.
std::vector<std::string_view> split_lines(std::string_view content, std::string_view ends) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find_first_of(ends, at);
    if (end == std::string_view::npos)
      end = content.size();
    lines.push_back(content.substr(at, end - at));
    at = end + (content.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

}  // namespace

std::string text_cut(std::string_view value) {
  return std::string(value.substr(0, text_capacity));
}

std::string display_cut(std::string_view value) {
  std::size_t cut = text_capacity;
  if (value.size() <= cut)
    return std::string(value);
  auto continues = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  if (continues(static_cast<unsigned char>(value[cut]))) {
    // The first byte left out continues a character: find where it began.
    for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
      auto c = static_cast<unsigned char>(value[cut - back]);
      if (continues(c))
        continue;
      std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > back)
        cut -= back;
      break;
    }
  }
  return std::string(value.substr(0, cut));
}

std::string text_shown(std::string_view value) {
  std::string shown;
  shown.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto c = static_cast<unsigned char>(value[i]);
    // C2 followed by 80 to 9F (the top three bits 100): U+0080 to U+009F.
    bool c1 = c == 0xC2 && i + 1 < value.size() &&
              (static_cast<unsigned char>(value[i + 1]) & 0xE0) == 0x80;
    if (c1) {
      shown += '?';
      ++i;  // both bytes of the character make the one "?"
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      shown += '?';
    } else {
      shown += value[i];
    }
  }
  return shown;
}

std::string text_escaped(std::string_view value) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string escaped;
  for (char byte : value) {
    auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F) {
      escaped += byte;
    } else {
      escaped += "\\x";
      escaped += hex[c >> 4];
      escaped += hex[c & 0xF];
    }
  }
  return escaped;
}

bool text_contains(std::string_view value, std::string_view part) {
  return value.find(part) != std::string_view::npos;
}

std::vector<std::string_view> text_lines(std::string_view content) {
  return split_lines(content, "\n");
}

std::vector<std::string_view> file_lines(std::string_view content) {
  return split_lines(content, "\r\n");
}

}  // namespace runtime
