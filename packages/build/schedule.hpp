// The order of the builds of a plan (packages/requirements/plan.hpp) when up
// to BUILD_JOBS packages build at once.
//
// A package to build may start once every package to build that its queue
// holds (QueueEntry::needs) has ended well; of those that may, the first in
// plan order starts first, so that one build at a time goes in plan order.
// A failure stops the builds: nothing starts after it, and those running
// end. With keep_going a failure stops only what needs the failed package:
// such a package is left out, for the failed packages it needs, and the
// rest goes on. An interrupt from the terminal stops the builds in either
// case. The schedule only decides; its caller runs the builds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "packages/requirements/plan.hpp"

namespace packages {

class BuildSchedule {
public:
  // plan must outlive the schedule.
  BuildSchedule(const Plan &plan, std::size_t BUILD_JOBS, bool keep_going);

  // The index in the plan of a package that starts now, when one may;
  // nothing when none may (BUILD_JOBS are running, none is ready, or the
  // builds stopped).
  std::optional<std::size_t> start();

  // The end of the package started at index: whether it went well, and
  // whether a command of it was ended from the terminal.
  void ended(std::size_t index, bool went_well, bool interrupted);

  std::size_t running() const { return running_; }

  // The package the builds stopped at: the first failure without
  // keep_going, or the one an interrupt ended; nothing when they did not
  // stop.
  std::optional<std::size_t> stopped_at() const { return stopped_at_; }

  // The packages to build that never started, left out or not, in plan
  // order.
  std::vector<std::size_t> never_started() const;

  // With keep_going, for a package that never started: the failed
  // packages it needs, separated by spaces, in plan order; empty for any
  // other, and without keep_going.
  std::string left_out_for(std::size_t index) const;

private:
  enum class State { not_to_build, waiting, running, good, failed, left_out };

  const Plan &plan_;
  std::size_t jobs_;
  bool keep_going_;
  std::vector<State> states_;
  std::vector<std::vector<std::size_t>> waits_for_;  // the packages to build each needs
  std::size_t running_ = 0;
  std::optional<std::size_t> stopped_at_;
};

}  // namespace packages
