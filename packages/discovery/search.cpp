/*
 * Finds the packages whose name or description holds all the words searched for. search_branch
 * puts the words in lower case once, and matches_every_word does the same to the texts of each
 * package before it looks for them. That function takes its words as they are, so a word passed
 * with a capital in it would not match.
 */
#include "packages/discovery/search.hpp"

namespace packages {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char &c : lower) {
    // Comparing with the ASCII range keeps the result free of the locale and leaves the bytes of
    // UTF-8 characters alone.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool matches_every_word(const std::vector<std::string> &words, std::string_view name,
                        const std::optional<std::string> &description) {
  std::string lower_name = ascii_lower(name);
  std::string lower_description = description ? ascii_lower(*description) : std::string();
  // The words are looked for one by one, so one may be in the name and another in the description.
  // With no words at all, each package matches.
  for (const std::string &word : words) {
    bool in_name = lower_name.find(word) != std::string::npos;
    if (!in_name && (!description || lower_description.find(word) == std::string::npos))
      return false;
  }
  return true;
}

std::vector<SearchMatch> search_branch(Descriptions &descriptions,
                                       const std::vector<std::string> &words) {
  std::vector<std::string> lower_words;
  for (const std::string &word : words)
    lower_words.push_back(ascii_lower(word));
  std::vector<SearchMatch> matches;
  for (Descriptions::Described &found : descriptions.of_every_package()) {
    if (matches_every_word(lower_words, found.package.name, found.description))
      matches.push_back(SearchMatch{std::move(found.package.name),
                                    std::move(found.package.category), std::move(found.description)});
  }
  return matches;
}

}  // namespace packages
