// Which supported Slackware release a release line names.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The supported releases, in the order they are tested.
inline constexpr std::string_view supported_releases[] = {"13.37", "14.0", "14.1", "14.2",
                                                          "15.0"};

// The first supported release, in list order, that occurs anywhere inside
// version; empty when none does.
std::string select_release(std::string_view version);

// The last line of the release file at path, by the line reader's rules.
std::string read_release_line(const std::string &path);

}  // namespace cli
