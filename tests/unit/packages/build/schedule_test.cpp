/*
 * Checks the order in which BuildSchedule hands out the entries of a plan; nothing is really
 * built. plan_of makes a Plan from short strings, and each test then plays the builder: start()
 * gives the index of a package to begin, and ended() reports whether it went well and whether an
 * interrupt ended it, which may free others to start. Indexes are places in the plan, installed
 * entries included, so an expected order can skip numbers. After the builds, stopped_at(),
 * never_started() and left_out_for() tell what was held back and why.
 */
#include "packages/build/schedule.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using packages::BuildSchedule;
using packages::Plan;
using Indexes = std::vector<std::size_t>;

// A plan of "NAME:NEEDS,..." entries, all to build but those whose name
// begins with "=" (installed, not to build).
Plan plan_of(const std::vector<std::string> &entries) {
  Plan plan;
  for (const std::string &text : entries) {
    // Without a colon find gives npos, and substr then takes the whole text: "liba" is a name that
    // needs nothing.
    std::string name = text.substr(0, text.find(':'));
    std::vector<std::string> needs;
    if (std::size_t colon = text.find(':'); colon != std::string::npos) {
      std::string rest = text.substr(colon + 1);
      // For "liba,libb" at goes 0, 5, 10 and the loop ends past size 9. An entry with a colon and
      // nothing after it would get one empty need, so leave the colon out when there are none.
      for (std::size_t at = 0; at <= rest.size();) {
        // min turns the npos after the last comma into the end of the text, so the last name is
        // taken too.
        std::size_t comma = std::min(rest.find(',', at), rest.size());
        needs.push_back(rest.substr(at, comma - at));
        at = comma + 1;
      }
    }
    // The mark is read before it is erased, since others name the package without it: "=libx"
    // becomes libx with to_build false.
    bool installed = name.starts_with('=');
    if (installed)
      name.erase(0, 1);
    packages::PlanEntry entry;
    entry.package = packages::QueueEntry{name, "misc", false, "1.0", needs};
    entry.to_build = !installed;
    plan.push_back(entry);
  }
  return plan;
}

// Every package that may start now.
Indexes starts(BuildSchedule &schedule) {
  // Ends are not reported here, so this fills the free jobs and leaves them running. The loop
  // tests whether there is a value, not the value itself, so index 0 does not end it.
  Indexes started;
  while (std::optional<std::size_t> next = schedule.start())
    started.push_back(*next);
  return started;
}

TEST(BuildSchedule, OneAtATimeGoesInPlanOrderAndStopsAtTheFirstFailure) {
  // libx at index 2 is installed: it is never started, and the expected order goes from 1 to 3.
  Plan plan = plan_of({"liba", "libb:liba", "=libx", "libc:liba,libb", "libd:liba", "top:libc,libd"});
  BuildSchedule schedule(plan, 1, false);
  Indexes order;
  while (std::optional<std::size_t> next = schedule.start()) {
    order.push_back(*next);
    EXPECT_FALSE(schedule.start());  // one at a time
    schedule.ended(*next, true, false);
  }
  EXPECT_EQ(order, (Indexes{0, 1, 3, 4, 5}));
  EXPECT_FALSE(schedule.stopped_at());
  EXPECT_TRUE(schedule.never_started().empty());

  // The same plan again in a fresh schedule, this time with libb failing.
  BuildSchedule failing(plan, 1, false);
  ASSERT_EQ(failing.start(), 0u);
  failing.ended(0, true, false);
  ASSERT_EQ(failing.start(), 1u);
  failing.ended(1, false, false);
  EXPECT_FALSE(failing.start());
  EXPECT_EQ(failing.stopped_at(), 1u);
  // libd needs only liba, which went well, but it stays behind too: without keep_going one failure
  // holds back the rest, not just what needs libb. The installed libx is not counted among them.
  EXPECT_EQ(failing.never_started(), (Indexes{3, 4, 5}));
  EXPECT_EQ(failing.left_out_for(3), "");  // only with keep_going
}

TEST(BuildSchedule, ManyAtOnceEachOnceWhatItNeedsEndedWell) {
  // A diamond: b and c need a, d needs both; e needs nothing.
  Plan plan = plan_of({"a", "b:a", "c:a", "d:a,b,c", "e"});
  BuildSchedule schedule(plan, 2, false);
  // With a running, b, c and d are passed over and the second job goes to e, later in the plan.
  EXPECT_EQ(starts(schedule), (Indexes{0, 4}));
  schedule.ended(4, true, false);
  EXPECT_TRUE(starts(schedule).empty());  // b and c wait for a
  schedule.ended(0, true, false);
  EXPECT_EQ(starts(schedule), (Indexes{1, 2}));
  schedule.ended(2, true, false);
  EXPECT_TRUE(starts(schedule).empty());  // d waits for b
  schedule.ended(1, true, false);
  EXPECT_EQ(starts(schedule), (Indexes{3}));
  schedule.ended(3, true, false);
  EXPECT_EQ(schedule.running(), 0u);
  EXPECT_TRUE(starts(schedule).empty());
}

TEST(BuildSchedule, SixteenLeavesUnderOneTopEightAtATime) {
  std::vector<std::string> entries;
  std::string top = "top:";
  for (int i = 0; i < 16; ++i) {
    entries.push_back("leaf" + std::to_string(i));
    // Makes "top:leaf0,leaf1,...", with no comma before the first, which would give an empty need.
    top += (i == 0 ? "" : ",") + entries.back();
  }
  entries.push_back(top);
  Plan plan = plan_of(entries);
  BuildSchedule schedule(plan, 8, false);
  EXPECT_EQ(starts(schedule), (Indexes{0, 1, 2, 3, 4, 5, 6, 7}));
  // Each end frees one of the eight jobs and the next leaf takes it: the end of 0 starts 8, and
  // the end of 7 starts 15, the last leaf.
  for (std::size_t i = 0; i < 8; ++i) {
    schedule.ended(i, true, false);
    EXPECT_EQ(starts(schedule), (Indexes{8 + i}));
  }
  // Jobs are free now, but only top is left, and it waits while even one leaf still runs.
  for (std::size_t i = 8; i < 15; ++i) {
    schedule.ended(i, true, false);
    EXPECT_TRUE(starts(schedule).empty());
  }
  schedule.ended(15, true, false);
  EXPECT_EQ(starts(schedule), (Indexes{16}));
}

TEST(BuildSchedule, AFailureWithoutKeepGoingLetsTheRunningEndAndStartsNothing) {
  Plan plan = plan_of({"a", "b", "c", "d", "e:a"});
  BuildSchedule schedule(plan, 3, false);
  EXPECT_EQ(starts(schedule), (Indexes{0, 1, 2}));
  // After this a job is free and d needs nothing, so only the failure keeps d from starting.
  schedule.ended(1, false, false);
  EXPECT_TRUE(starts(schedule).empty());
  schedule.ended(0, true, false);
  schedule.ended(2, false, false);  // a later failure does not move the stop
  EXPECT_TRUE(starts(schedule).empty());
  EXPECT_EQ(schedule.running(), 0u);
  EXPECT_EQ(schedule.stopped_at(), 1u);
  EXPECT_EQ(schedule.never_started(), (Indexes{3, 4}));
}

TEST(BuildSchedule, KeepGoingLeavesOutOnlyWhatNeedsAFailedPackage) {
  // x and y fail; z needs both (through w for x), v needs nothing failed.
  Plan plan = plan_of({"x", "y", "w:x", "z:w,x,y", "v", "u:v"});
  // The loop reports each end before it asks again, so one build runs at a time even with four
  // jobs, and both rounds must give the same answers.
  for (std::size_t jobs : {1u, 4u}) {
    BuildSchedule schedule(plan, jobs, true);
    Indexes order;
    while (std::optional<std::size_t> next = schedule.start()) {
      order.push_back(*next);
      schedule.ended(*next, plan[*next].package.name != "x" && plan[*next].package.name != "y",
                     false);
    }
    EXPECT_EQ(order, (Indexes{0, 1, 4, 5})) << jobs;  // with one job at a time too: plan order
    EXPECT_FALSE(schedule.stopped_at());
    EXPECT_EQ(schedule.never_started(), (Indexes{2, 3}));
    EXPECT_EQ(schedule.left_out_for(2), "x");
    // x is named once, though z needs it both directly and through w. w is not named, as it did
    // not fail itself but was left out.
    EXPECT_EQ(schedule.left_out_for(3), "x y");
    // x was started and failed, and u was built: neither was left out, so the text is empty.
    EXPECT_EQ(schedule.left_out_for(0), "");
    EXPECT_EQ(schedule.left_out_for(5), "");
  }
}

TEST(BuildSchedule, AnInterruptStopsTheBuildsEvenWithKeepGoing) {
  Plan plan = plan_of({"a", "b", "c", "d:a"});
  BuildSchedule schedule(plan, 2, true);
  EXPECT_EQ(starts(schedule), (Indexes{0, 1}));
  schedule.ended(0, false, false);  // a failure alone goes on
  // The freed job goes to c. d needs the failed a and is left out.
  EXPECT_EQ(starts(schedule), (Indexes{2}));
  schedule.ended(1, false, true);
  schedule.ended(2, false, true);
  EXPECT_TRUE(starts(schedule).empty());
  // The stop is at the first interrupted build, not at a, whose plain failure came earlier.
  EXPECT_EQ(schedule.stopped_at(), 1u);
  EXPECT_EQ(schedule.never_started(), (Indexes{3}));
  EXPECT_EQ(schedule.left_out_for(3), "a");
}

TEST(BuildSchedule, OnlyPackagesToBuildAreWaitedFor) {
  // top needs lib through mid, which is installed and not in the builds.
  Plan plan = plan_of({"lib", "=mid:lib", "top:lib,mid", "other:gone"});
  BuildSchedule schedule(plan, 4, false);
  // "gone" is not in the plan at all, so other does not wait for it and starts at once.
  EXPECT_EQ(starts(schedule), (Indexes{0, 3}));
  schedule.ended(0, true, false);
  // The end of lib is enough for top: mid is never started and so never reported as ended.
  EXPECT_EQ(starts(schedule), (Indexes{2}));
}

}  // namespace
