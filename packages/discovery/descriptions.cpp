/*
 * Reads short descriptions from slack-desc files and gives out those that pass a check. read()
 * takes the description and the MD5 from the file, and is_signed() then judges them by the signed
 * list or, for a local recipe, by who may change it. of() does this for one package;
 * of_every_package() reads all files in jobs first and judges them afterwards in one thread.
 */
#include "packages/discovery/descriptions.hpp"

#include "packages/branch/slackdesc.hpp"
#include "packages/trust/checksum.hpp"
#include "packages/trust/localrecipe.hpp"
#include "runtime/jobs.hpp"
#include "runtime/linereader.hpp"

namespace packages {

Descriptions::Descriptions(const Branch &branch, const std::string &ROOTDIR)
    : branch_(branch), signed_(ROOTDIR, branch.V(), "slack-desc") {}

Descriptions::Read Descriptions::read(const BranchPackage &package) const {
  Read read;
  // The description and the MD5 come from this one read, so the bytes checked are the bytes shown
  // even if the file changes meanwhile.
  std::optional<std::string> content =
      runtime::read_plain_file(branch_.directory(package.category, package.name) + "slack-desc");
  if (content)
    read.description = short_description(*content, package.name);
  std::optional<std::string> md5;
  if (read.description)
    md5 = text_md5(*content);
  // Without a checksum there is nothing to compare, so the description is dropped; a Read that has
  // a description therefore has its md5 too.
  if (!md5)
    read.description.reset();
  else
    read.md5 = std::move(*md5);
  return read;
}

bool Descriptions::is_signed(const BranchPackage &package, const Read &read) {
  if (!read.description)
    return false;
  // A local recipe is in no signed list: it is trusted, as for its build,
  // while only root can change it.
  if (package.category == local_category && branch_.is_local(package.name))
    return only_root_may_change_recipe(branch_.local_dir(), package.name);
  return signed_.gives(package.category + "/" + package.name + "/slack-desc", read.md5);
}

std::optional<std::string> Descriptions::of(const std::string &CATEGORY, const std::string &NAME) {
  BranchPackage package{NAME, CATEGORY};
  Read found = read(package);
  return is_signed(package, found) ? found.description : std::nullopt;
}

std::vector<Descriptions::Described> Descriptions::of_every_package() {
  std::vector<BranchPackage> packages = branch_.every_package();
  // The vector has its full size before the jobs start: each job writes its own element, and no
  // growth moves elements under them.
  std::vector<Read> found(packages.size());
  runtime::Jobs reading(packages.size(), [&](std::size_t i) { found[i] = read(packages[i]); });
  // The list's signature is checked (gpgv runs) while the files are read.
  signed_.check_list();
  // found may be read only after this wait, when the jobs no longer write to it.
  reading.wait();
  std::vector<Described> described;
  described.reserve(packages.size());
  for (std::size_t i = 0; i < packages.size(); ++i) {
    // This has to come before the moves below, since is_signed still needs the package's name and
    // category.
    bool shown = is_signed(packages[i], found[i]);
    described.push_back(Described{std::move(packages[i]),
                                  shown ? std::move(found[i].description) : std::nullopt});
  }
  return described;
}

}  // namespace packages
