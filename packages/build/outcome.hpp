// How the handling of one package ended, as install_match gives it
// (packages/build/installpkg.hpp) and a run's summary shows it
// (packages/build/summary.hpp).
#pragma once

#include <string_view>

namespace packages {

enum class Outcome {
  installed,                  // built and installed
  installed_from_repository,  // taken from the package repository installed from
  passed_over,                // answered anything but "y": no failure
  refused,          // refused before anything ran (its recipe, its sources, its options)
  failed_download,  // a source did not arrive, or a download was interrupted
  failed_checksum,  // a source has no checksum or another one
  failed_build,     // the build failed, could not be confined or wrote no package file
  failed_install,   // upgradepkg failed
};

// Whether the package went without failure: installed (either way) or
// passed over.
bool went_well(Outcome outcome);

// Whether the package was installed, built or taken from the package
// repository.
bool was_installed(Outcome outcome);

// The outcome as the summary says it: "installed", "installed from the
// package repository", "refused", "failed at download", "failed at
// checksum", "failed at build", "failed at install"; "passed over" for a
// package answered no.
std::string_view outcome_text(Outcome outcome);

}  // namespace packages
