/*
 * Decides which package of a plan may build next while at most jobs_ of them run at once. The
 * constructor turns the names a package needs into plan indexes, start() hands out the first
 * waiting package whose needs have ended well, and ended() records the result that later calls of
 * start() read. An index from start() must come back through ended() exactly once, or running_ no
 * longer tells how many slots are taken. Once stopped_at_ is set, start() returns nothing.
 */
#include "packages/build/schedule.hpp"

#include <algorithm>
#include <map>

namespace packages {

BuildSchedule::BuildSchedule(const Plan &plan, std::size_t BUILD_JOBS, bool keep_going)
    : plan_(plan), jobs_(std::max<std::size_t>(BUILD_JOBS, 1)), keep_going_(keep_going),
      states_(plan.size(), State::not_to_build), waits_for_(plan.size()) {
  // Needs are looked up here, so one that is not to be built is not waited for. The map is filled
  // before the needs are read because a need may stand later in the plan.
  std::map<std::string, std::size_t> to_build;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].to_build) {
      states_[i] = State::waiting;
      to_build.emplace(plan[i].package.name, i);
    }
  }
  for (std::size_t i = 0; i < plan.size(); ++i) {
    for (const std::string &name : plan[i].package.needs) {
      auto needed = to_build.find(name);
      // A package that names itself would otherwise wait for itself and never become ready.
      if (needed != to_build.end() && needed->second != i)
        waits_for_[i].push_back(needed->second);
    }
    // Index order is plan order, which left_out_for keeps when it lists the failed packages.
    std::sort(waits_for_[i].begin(), waits_for_[i].end());
  }
}

std::optional<std::size_t> BuildSchedule::start() {
  if (stopped_at_ || running_ >= jobs_)
    return std::nullopt;
  for (std::size_t i = 0; i < states_.size(); ++i) {
    if (states_[i] != State::waiting)
      continue;
    bool ready = true, blocked = false;
    for (std::size_t needed : waits_for_[i]) {
      ready = ready && states_[needed] == State::good;
      // Being left out passes on: if A failed, B needs A and C needs B, then B is left out here,
      // and C once a scan reaches it after B was marked.
      blocked = blocked || states_[needed] == State::failed || states_[needed] == State::left_out;
    }
    if (blocked) {
      states_[i] = State::left_out;  // only with keep_going: else nothing starts after a failure
      continue;
    }
    if (ready) {
      states_[i] = State::running;
      ++running_;
      return i;
    }
  }
  return std::nullopt;
}

void BuildSchedule::ended(std::size_t index, bool went_well, bool interrupted) {
  states_[index] = went_well ? State::good : State::failed;
  --running_;
  bool stops = interrupted || (!went_well && !keep_going_);
  // Builds still running may fail after the stop; the first cause is the one kept.
  if (stops && !stopped_at_)
    stopped_at_ = index;
}

std::vector<std::size_t> BuildSchedule::never_started() const {
  std::vector<std::size_t> left;
  for (std::size_t i = 0; i < states_.size(); ++i) {
    if (states_[i] == State::waiting || states_[i] == State::left_out)
      left.push_back(i);
  }
  return left;
}

std::string BuildSchedule::left_out_for(std::size_t index) const {
  std::string failed;
  // An interrupt can stop the builds before a package was seen to be left
  // out: one that never started and needs a failed package is named so too.
  bool never_started = states_[index] == State::waiting || states_[index] == State::left_out;
  if (!keep_going_ || !never_started)
    return failed;
  // Direct needs alone are looked at: if A failed, B needs A and C needs just B, B gives "A" and C
  // an empty string.
  for (std::size_t needed : waits_for_[index]) {
    if (states_[needed] == State::failed)
      failed += (failed.empty() ? "" : " ") + plan_[needed].package.name;
  }
  return failed;
}

}  // namespace packages
