/*
 * Sorts the outcomes of one package into success and failure and gives each its wording; went_well
 * builds on was_installed, so an outcome added there counts as success in both.
 */
#include "packages/build/outcome.hpp"

namespace packages {

bool went_well(Outcome outcome) { return was_installed(outcome) || outcome == Outcome::passed_over; }

bool was_installed(Outcome outcome) {
  return outcome == Outcome::installed || outcome == Outcome::installed_from_repository;
}

std::string_view outcome_text(Outcome outcome) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when one is added.
  switch (outcome) {
  case Outcome::installed:
    return "installed";
  case Outcome::installed_from_repository:
    return "installed from the package repository";
  case Outcome::passed_over:
    return "passed over";
  case Outcome::refused:
    return "refused";
  case Outcome::failed_download:
    return "failed at download";
  case Outcome::failed_checksum:
    return "failed at checksum";
  case Outcome::failed_build:
    return "failed at build";
  case Outcome::failed_install:
    return "failed at install";
  }
  return "refused";  // not reached: every outcome is named above
}

}  // namespace packages
