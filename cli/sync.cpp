#include "cli/sync.hpp"

#include <string>
#include <string_view>

#include "cli/trustanchor.hpp"
#include "packages/repository/packagelists.hpp"
#include "packages/trust/branchcheck.hpp"
#include "packages/trust/repositorykey.hpp"
#include "runtime/console.hpp"
#include "runtime/shell.hpp"

namespace cli {

namespace {

// rsync's quick check: files whose size and modification time match the
// mirror's are passed over unread, as the times are kept.
constexpr std::string_view RSYNCBIN = "rsync -r -t --stats -h --delete -z ";
// Every file compared by its checksum instead, whatever its size and time.
constexpr std::string_view by_checksum = "-c ";
constexpr std::string_view mirror_base = PKGKILN_MIRROR_BASE;
constexpr std::string_view site_name = PKGKILN_SITE_NAME;

// Mirrors MIRROR into ROOTDIR with rsync (options added to RSYNCBIN);
// whether rsync ended well. rsync shows its own statistics and errors.
bool mirror_branch(std::string_view options, const std::string &MIRROR,
                   const std::string &ROOTDIR) {
  return runtime::command_succeeded(runtime::run_command(
      std::string(RSYNCBIN) + std::string(options) + MIRROR + " " + runtime::shell_word(ROOTDIR)));
}

}  // namespace

bool sync_branch(const RunValues &run) {
  // The settings file's mirror is a value from outside: one shell word.
  const std::string &base = run.settings.MIRROR;
  std::string MIRROR = base.empty() ? std::string(mirror_base) + run.V
                                    : runtime::shell_word(base + run.V);
  std::string host = base.empty() ? std::string(site_name) : mirror_host(base);
  runtime::console_line("Syncing " + run.V + " branch from " + host + "...");
  // What rsync left is verified whatever its status.
  bool rsync_ended_well = mirror_branch("", MIRROR, run.ROOTDIR);
  // A file changed with its size and time kept, here or on the mirror,
  // passes the quick check: when the branch does not verify, the whole of it
  // is compared by checksum once more.
  bool verified =
      packages::have_repository_key(run.ROOTDIR, std::string(key_url),
                                    std::string(key_fingerprint)) &&
      packages::verify_branch(run.ROOTDIR, run.V, rsync_ended_well,
                              [&] { return mirror_branch(by_checksum, MIRROR, run.ROOTDIR); });
  // The package repository's lists, whatever the branch's result.
  packages::ServerPlaces server = server_places(run);
  bool lists_kept = !server.enabled() || packages::sync_package_lists(server);
  return verified && lists_kept;
}

}  // namespace cli
