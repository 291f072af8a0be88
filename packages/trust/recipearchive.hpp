// A recipe against its signed archive, for a branch without a signed
// checksum list: the category directory holds NAME.tar.gz, the whole
// package directory as NAME/..., and NAME.tar.gz.asc, its signature.
#pragma once

#include <string>

#include "packages/trust/signedlist.hpp"

namespace packages {

// Whether the package directory (ending with "/") holds exactly the
// regular files of the archive at archive_path under NAME/, byte for byte.
// As for the list, a regular file directly in the directory that the
// archive lacks is let be only when the archive's NAME.info matches and
// sources names it; anything but directories and regular files in the
// directory, a path in the archive outside NAME/ or one that could leave
// it, or an archive that cannot be read whole, never matches.
bool recipe_matches_archive(const std::string &archive_path, const std::string &package_dir,
                            const std::string &NAME, const SourceNames &sources);

}  // namespace packages
