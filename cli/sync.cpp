#include "cli/sync.hpp"

#include <string>
#include <string_view>

#include "cli/trustanchor.hpp"
#include "packages/trust/trust.hpp"
#include "runtime/console.hpp"
#include "runtime/shell.hpp"

namespace cli {

namespace {

constexpr std::string_view RSYNCBIN = "rsync -r --stats -h --delete -c -z ";
constexpr std::string_view mirror_base = PKGKILN_MIRROR_BASE;
constexpr std::string_view site_name = PKGKILN_SITE_NAME;

}  // namespace

bool sync_branch(const RunValues &run) {
  // The settings file's mirror is a value from outside: one shell word.
  const std::string &base = run.settings.MIRROR;
  std::string MIRROR = base.empty() ? std::string(mirror_base) + run.V
                                    : runtime::shell_word(base + run.V);
  std::string host = base.empty() ? std::string(site_name) : mirror_host(base);
  runtime::console_line("Syncing " + run.V + " branch from " + host + "...");
  // rsync shows its own statistics and errors; what it left is verified
  // whatever its status.
  bool rsync_ended_well = runtime::command_succeeded(
      runtime::run_command(std::string(RSYNCBIN) + MIRROR + " " + runtime::shell_word(run.ROOTDIR)));
  if (!packages::have_repository_key(run.ROOTDIR, std::string(key_url),
                                     std::string(key_fingerprint)))
    return false;
  return packages::verify_branch(run.ROOTDIR, run.V, rsync_ended_well);
}

}  // namespace cli
