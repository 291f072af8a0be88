#include "packages/build/planbuild.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "packages/branch/accounts.hpp"
#include "packages/branch/readme.hpp"
#include "packages/build/buildpkg.hpp"
#include "packages/build/planahead.hpp"
#include "packages/build/schedule.hpp"
#include "packages/build/summary.hpp"
#include "runtime/console.hpp"
#include "runtime/iofailure.hpp"
#include "runtime/signals.hpp"

namespace packages {

namespace {

using Clock = std::chrono::steady_clock;

// Build areas are ROOTDIR/NNNNNN, as the run's own.
constexpr unsigned area_numbers = 1000000;
constexpr int area_tries = 100;

// How long the builds side by side go without looking for an interrupt
// that came while none of their commands ran.
constexpr std::chrono::milliseconds interrupt_look{100};

long long seconds_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
}

bool plan_confirmed(const Plan &plan) {
  return runtime::console_yes("Build and install " + std::to_string(to_build(plan)) +
                              " packages? (y|n)");
}

// The users and groups one package of the plan needs that the system lacks.
struct NeededBy {
  std::size_t index;  // in the plan
  std::vector<AccountCommand> missing;
};

// What the packages to build need, in plan order: only of recipes that pass
// their check, which is made only for a recipe that names any.
std::vector<NeededBy> needed_accounts(PackageRun &run, const Plan &plan) {
  std::vector<NeededBy> needed;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const QueueEntry &package = plan[i].package;
    if (!plan[i].to_build)
      continue;
    std::vector<AccountCommand> missing = missing_accounts(recipe_account_commands(
        recipe_directory(run, package.category, package.name), package.name));
    if (!missing.empty() && recipe_passes(run, package.category, package.name))
      needed.push_back(NeededBy{i, std::move(missing)});
  }
  return needed;
}

// Says what the packages need and asks; true when it is to be made.
bool accounts_wanted(const Plan &plan, const std::vector<NeededBy> &needed) {
  if (needed.empty())
    return false;
  for (const NeededBy &package : needed)
    say_needed(plan[package.index].package.name, package.missing);
  return runtime::console_yes(create_question);
}

void make_needed(PackageRun &run, const Plan &plan, const std::vector<NeededBy> &needed) {
  std::set<std::string> failed;
  for (const NeededBy &package : needed) {
    if (!make_accounts(package.missing, failed))
      run.accounts.refused.insert(plan[package.index].package.name);
  }
}

// "Stopped at NAME; not built: A B C.": the packages that never started.
void say_stop(const Plan &plan, const BuildSchedule &schedule, std::size_t stopped_at) {
  std::string left;
  for (std::size_t i : schedule.never_started())
    left += " " + plan[i].package.name;
  std::string ending = left.empty() ? "." : "; not built:" + left + ".";
  runtime::console_line("Stopped at " + plan[stopped_at].package.name + ending);
}

// The summary's line of each package of the plan, by its index there.
using Lines = std::map<std::size_t, SummaryLine>;

// The packages to build, in plan order.
std::vector<BranchPackage> packages_to_build(const Plan &plan) {
  std::vector<BranchPackage> packages;
  for (const PlanEntry &entry : plan) {
    if (entry.to_build)
      packages.push_back(BranchPackage{entry.package.name, entry.package.category});
  }
  return packages;
}

// After a package ended badly: the downloads ahead that neither a package
// still building (running, by index in the plan) nor one that may still
// start needs are ended; after an interrupt every one of them.
void end_unwanted_downloads(const PackageRun &run, const Plan &plan,
                            const BuildSchedule &schedule, const std::vector<std::size_t> &running,
                            bool interrupted) {
  if (!run.ahead)
    return;
  std::vector<std::string> wanted;
  if (!interrupted) {
    for (std::size_t index : running)
      wanted.push_back(plan[index].package.name);
    if (!schedule.stopped_at()) {
      for (std::size_t index : schedule.never_started()) {
        if (schedule.left_out_for(index).empty())
          wanted.push_back(plan[index].package.name);
      }
    }
  }
  run.ahead->end_all_but(wanted);
}

// One package after another, in the run's build area, as install does.
void build_in_turn(PackageRun &run, const Plan &plan, BuildSchedule &schedule, Lines &lines) {
  while (std::optional<std::size_t> next = schedule.start()) {
    const QueueEntry &package = plan[*next].package;
    Clock::time_point start = Clock::now();
    BuildSlot slot{run.TEMPDIR};
    Outcome outcome = install_match(run, package.category, package.name, slot);
    lines[*next].outcome = outcome;
    lines[*next].seconds = seconds_since(start);
    schedule.ended(*next, went_well(outcome), slot.interrupted);
    if (!went_well(outcome))
      end_unwanted_downloads(run, plan, schedule, {}, slot.interrupted);
  }
}

// A build area that no build of the run uses and nothing in ROOTDIR has
// taken.
std::string fresh_build_area(const std::string &ROOTDIR, const std::set<std::string> &in_use) {
  for (int tries = 0;; ++tries) {
    std::string area = ROOTDIR + "/" + std::to_string(arc4random_uniform(area_numbers));
    if (in_use.contains(area))
      continue;
    struct stat st;
    // After many taken numbers, one that is there will do: a build takes
    // the area left by an interrupted run.
    if ((::lstat(area.c_str(), &st) != 0 && errno == ENOENT) || tries >= area_tries)
      return area;
  }
}

// A build beside others, on a thread of its own.
struct Running {
  BuildSlot slot;
  Clock::time_point start;
  Outcome outcome = Outcome::refused;
  std::thread thread;
};

// The plan's indices of the builds running.
std::vector<std::size_t> indices_of(const std::map<std::size_t, Running> &running) {
  std::vector<std::size_t> indices;
  for (const auto &[index, build] : running)
    indices.push_back(index);
  return indices;
}

// The ends of the builds, as their threads tell them to the one that
// schedules.
class Ends {
public:
  void tell(std::size_t index) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ended_.push_back(index);
    }
    told_.notify_one();
  }

  // The next build that ended, once one has; nothing when none has
  // within wait.
  std::optional<std::size_t> next(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!told_.wait_for(hold, wait, [this] { return !ended_.empty(); }))
      return std::nullopt;
    std::size_t index = ended_.front();
    ended_.pop_front();
    return index;
  }

private:
  std::mutex lock_;
  std::condition_variable told_;
  std::deque<std::size_t> ended_;
};

// Up to BUILD_JOBS packages at once, each made ready first, all before the
// first build starts: their checks, options and copies are the calling
// thread's, and the builds share nothing but the installs.
void build_side_by_side(PackageRun &run, const Plan &plan, BuildSchedule &schedule, Lines &lines) {
  std::map<std::size_t, PreparedRecipe> prepared;
  for (const auto &[index, line] : lines) {
    const QueueEntry &package = plan[index].package;
    prepared[index] = prepare_recipe(run, package.category, package.name, false);
  }
  std::map<std::size_t, std::string> readmes;
  for (const auto &[index, ready] : prepared) {
    if (ready.recipe)
      readmes[index] = readme_text(ready.recipe->PATH);
  }
  // Held until the last build has ended: an interrupt ends the builds'
  // commands, and the program stays to clean up after each. With downloads
  // ahead it is also noted, so that it ends those a build waits for while
  // no command of the builds runs.
  runtime::CommandSignals held(run.ahead ? runtime::CommandSignals::Interrupts::noted
                                         : runtime::CommandSignals::Interrupts::ignored);
  bool downloads_interrupted = false;
  std::mutex installs;
  std::map<std::size_t, Running> running;
  std::set<std::string> areas;
  Ends ends;
  const PackageRun &shared = run;
  for (;;) {
    while (std::optional<std::size_t> next = schedule.start()) {
      const QueueEntry &package = plan[*next].package;
      runtime::console_line("Started " + package.name + " " + package.version + ".");
      Running &build = running[*next];
      build.slot = BuildSlot{fresh_build_area(run.ROOTDIR, areas), true, readmes[*next], &installs};
      areas.insert(build.slot.TEMPDIR);
      build.start = Clock::now();
      const PreparedRecipe &ready = prepared[*next];
      auto job = [&shared, &ready, &build, &ends, index = *next] {
        try {
          if (ready.recipe)
            build.outcome = BUILDPKG(shared, *ready.recipe, build.slot);
        } catch (...) {
          runtime::out_of_memory();  // nothing else is thrown
        }
        ends.tell(index);
      };
      try {
        build.thread = std::thread(job);
      } catch (const std::system_error &) {
        job();  // no thread to be had: this one builds it
      }
    }
    if (schedule.running() == 0)
      break;
    std::optional<std::size_t> ended = ends.next(interrupt_look);
    if (!downloads_interrupted && runtime::CommandSignals::interrupt_noted()) {
      // A build that waits for its sources then ends as interrupted.
      downloads_interrupted = true;
      end_unwanted_downloads(run, plan, schedule, {}, true);
    }
    if (!ended)
      continue;
    std::size_t index = *ended;
    Running &build = running.at(index);
    if (build.thread.joinable())
      build.thread.join();
    SummaryLine &line = lines[index];
    line.outcome = build.outcome;
    line.seconds = seconds_since(build.start);
    schedule.ended(index, went_well(build.outcome), build.slot.interrupted);
    {
      runtime::ConsoleTurn turn;  // the line and its log together
      runtime::console_line(summary_line_text(line));
      if (!went_well(build.outcome) && !build.slot.log.empty())
        runtime::console_error_line("Build log: " + build.slot.log);
    }
    bool failed = !went_well(build.outcome);
    bool interrupted = build.slot.interrupted;
    areas.erase(build.slot.TEMPDIR);
    running.erase(index);
    if (failed)
      end_unwanted_downloads(run, plan, schedule, indices_of(running), interrupted);
  }
}

}  // namespace

bool install_plan(PackageRun &run, const Plan &plan) {
  std::vector<NeededBy> needed = needed_accounts(run, plan);
  bool make_accounts_wanted = accounts_wanted(plan, needed);
  if (!plan_confirmed(plan)) {
    runtime::console_line();
    return true;
  }
  if (make_accounts_wanted)
    make_needed(run, plan, needed);
  run.accounts.asked = true;
  Clock::time_point start = Clock::now();
  Lines lines;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].to_build)
      lines[i] = SummaryLine{plan[i].package.name, plan[i].package.version, std::nullopt, 0};
  }
  // Begun and stopped on this thread, whichever threads the builds run on.
  run.ahead = start_downloads_ahead(run, packages_to_build(plan));
  BuildSchedule schedule(plan, run.settings.BUILD_JOBS, run.settings.KEEP_GOING);
  if (run.settings.BUILD_JOBS <= 1)
    build_in_turn(run, plan, schedule, lines);
  else
    build_side_by_side(run, plan, schedule, lines);
  if (run.ahead) {
    run.ahead->stop();  // what still runs after a stop ends here
    run.ahead.reset();
  }
  if (std::optional<std::size_t> stopped_at = schedule.stopped_at())
    say_stop(plan, schedule, *stopped_at);
  std::vector<SummaryLine> summary;
  bool none_failed = !schedule.stopped_at();
  for (auto &[index, line] : lines) {
    line.needs = schedule.left_out_for(index);
    none_failed = none_failed && line.outcome && went_well(*line.outcome);
    summary.push_back(std::move(line));
  }
  runtime::console_line();
  print_summary(summary, seconds_since(start));
  return none_failed;
}

}  // namespace packages
