#include "cli/options.hpp"

#include "packages/branch/branch.hpp"
#include "packages/build/options.hpp"
#include "runtime/console.hpp"
#include "runtime/text.hpp"

namespace cli {

namespace {

// Shows what is saved for NAME; the exit status.
int show_options(const RunValues &run, const std::string &NAME) {
  packages::SavedOptions saved = packages::saved_options(run.settings.OPTIONS_DIR, NAME);
  if (!saved.refusal.empty()) {
    runtime::console_line(saved.refusal);
    return 1;
  }
  if (saved.assignments.empty())
    runtime::console_line("No options saved for " + NAME + ".");
  else
    runtime::console_line(NAME + ": " + packages::options_text(saved.assignments));
  return 0;
}

// Says the refusal of a change, when there is one; the exit status.
int changed(const std::string &refusal) {
  if (refusal.empty())
    return 0;
  runtime::console_line(refusal);
  return 1;
}

}  // namespace

int options_command(const RunValues &run, const std::vector<std::string> &args) {
  if (args.size() < 2 || args[1].empty())
    return 0;
  std::string NAME = runtime::text_cut(args[1]);
  std::vector<std::string> assignments(args.begin() + 2, args.end());
  const std::string &OPTIONS_DIR = run.settings.OPTIONS_DIR;
  bool clear = assignments.size() == 1 && assignments[0] == "clear";
  packages::Branch branch(run.ROOTDIR, run.V, run.settings.LOCAL_DIR);
  // What was saved for a package gone from the branch can still be seen
  // and cleared, not added to.
  bool gone_with_options = (assignments.empty() || clear) && packages::is_package_name(NAME) &&
                           packages::has_saved_options(OPTIONS_DIR, NAME);
  if (!branch.category_of(NAME) && !gone_with_options) {
    runtime::console_line(packages::no_such_package(NAME, run.V));
    return 1;
  }
  if (clear) {
    if (int status = changed(packages::clear_options(OPTIONS_DIR, NAME)); status != 0)
      return status;
  } else if (!assignments.empty()) {
    for (const std::string &assignment : assignments) {
      if (std::string fault = packages::option_fault(assignment); !fault.empty()) {
        runtime::console_line(fault);
        return 1;
      }
    }
    if (int status = changed(packages::save_options(OPTIONS_DIR, NAME, assignments)); status != 0)
      return status;
  }
  return show_options(run, NAME);
}

}  // namespace cli
