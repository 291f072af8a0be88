// search: the packages of the branch whose name or short description
// (packages/discovery/descriptions.hpp) holds every word given.
//
// A word matches where it occurs in the name or in the description as
// plain text, ASCII letters of either case alike; "*" and "?" are
// characters like any other. A package without a description (none, or
// none that is signed) is searched by its name only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/discovery/descriptions.hpp"

namespace packages {

// text with the ASCII capitals in lower case; every other byte as it is.
std::string ascii_lower(std::string_view text);

// Whether each of words (in lower case) occurs in name or in description.
bool matches_every_word(const std::vector<std::string> &words, std::string_view name,
                        const std::optional<std::string> &description);

struct SearchMatch {
  std::string name;
  std::string category;
  std::optional<std::string> description;
};

// The matches of words among every package of the branch of descriptions,
// in byte order of the names.
std::vector<SearchMatch> search_branch(Descriptions &descriptions,
                                       const std::vector<std::string> &words);

}  // namespace packages
