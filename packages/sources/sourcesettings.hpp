// What the settings file gives the handling of sources (cli/settings.hpp
// reads and checks it): where the source cache lives, the source archive
// that is tried when a source's own address fails, and how many downloads
// run at once ahead of a plan's builds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace packages {

inline constexpr std::string_view default_source_dir = "/var/cache/pkgkiln/sources";
inline constexpr std::string_view default_source_archive = "https://slackware.uk/sbosrcarch/by-md5/";
inline constexpr std::size_t default_download_jobs = 4;

struct SourceSettings {
  std::string SOURCE_DIR{default_source_dir};          // the source cache
  std::string SOURCE_ARCHIVE{default_source_archive};  // empty: no archive
  std::size_t DOWNLOAD_JOBS = default_download_jobs;   // 1 to 64
};

}  // namespace packages
