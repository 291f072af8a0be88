/*
 * Keeps a directory of signed packages and the lists that describe it. PackageRepository::add and
 * rewrite first pass usable, which sets the key's fingerprint, then share one path: packages_in
 * finds the files, check_packages tests them against checksum and signature, listed turns those
 * that pass into entries, and stage_lists prepares the lists. New files go through one StagedFiles
 * and take their places at its commit, so a step that fails earlier leaves the old lists standing.
 * RepositoryCaches carries results from one run to the next and is written only after a commit.
 */
#include "packages/repository/repository.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "packages/installed/pkgname.hpp"
#include "packages/repository/compress.hpp"
#include "packages/repository/lists.hpp"
#include "packages/repository/packagecache.hpp"
#include "packages/repository/packageslist.hpp"
#include "packages/repository/rootplace.hpp"
#include "packages/repository/signingkey.hpp"
#include "packages/repository/stagedfiles.hpp"
#include "packages/repository/tarlisting.hpp"
#include "packages/trust/checksum.hpp"
#include "packages/trust/md5cache.hpp"
#include "runtime/console.hpp"
#include "runtime/gnupg.hpp"
#include "runtime/jobs.hpp"
#include "runtime/linereader.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/text.hpp"

namespace packages {

namespace {

using runtime::console_line;

constexpr std::string_view package_suffix = ".tgz";
// A package file and the four files beside it, in this order.
constexpr std::array<std::string_view, 5> companions = {"", ".txt", ".md5", ".asc", ".options"};
// The values are indexes into companions and into PackageCheck::sums, so both orders must change
// together.
enum Companion { package_file, txt_file, md5_file, asc_file, options_file };

// A package file of the repository: CATEGORY/NAME/FILE.
struct FoundPackage {
  std::string CATEGORY;
  std::string NAME;
  std::string FILE;

  std::string path() const { return CATEGORY + "/" + NAME + "/" + FILE; }
  std::string location() const { return CATEGORY + "/" + NAME; }
};

// What goes into the lists of one package that passed.
struct ListedPackage {
  FoundPackage found;
  PackageEntry entry;
  std::string listing;
  ChecksumList files;  // its files that are there, with their MD5
};

std::string fault_of(int error) { return std::strerror(error); }

bool is_package_file(std::string_view FILE, std::string_view NAME) {
  // A name that is only ".tgz" is refused here, before the suffix is cut off.
  if (FILE.size() <= package_suffix.size() || !FILE.ends_with(package_suffix))
    return false;
  std::optional<PackageName> package =
      split_package_name(FILE.substr(0, FILE.size() - package_suffix.size()));
  // The name split from FILE must be that of its directory, so a package file lying in another
  // package's directory is not taken into the lists.
  return package && package->name == NAME;
}

// The names in dir (not hidden) of entries of the given type (links not
// followed: the type the directory gives, or lstat's where it gives none),
// in byte order; none when dir cannot be read.
std::vector<std::string> entries_of(const std::string &dir, mode_t type) {
  std::vector<std::string> names;
  DIR *stream = ::opendir(dir.c_str());
  if (stream == nullptr)
    return names;
  // Only S_IFDIR and S_IFREG can be asked for: any other type would be compared with DT_REG.
  unsigned char wanted = type == S_IFDIR ? DT_DIR : DT_REG;
  while (const dirent *entry = ::readdir(stream)) {
    // This passes over "." and ".." as well as hidden names.
    if (entry->d_name[0] == '.')
      continue;
    bool of_type = entry->d_type == wanted;
    // Some file systems give no type in the directory entry. lstat then decides, and an entry it
    // cannot read is left out.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      std::string path = dir + "/" + entry->d_name;
      of_type = ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
    }
    if (of_type)
      names.emplace_back(entry->d_name);
  }
  // closedir only fails for a stream that is not open.
  (void)::closedir(stream);
  // readdir gives names in no fixed order; sorting makes the lists come out the same for the same
  // files.
  std::sort(names.begin(), names.end());
  return names;
}

// Every package file of the repository, in category, name and file order;
// the categories read side by side.
std::vector<FoundPackage> packages_in(const std::string &REPOSITORY_DIR) {
  std::vector<std::string> categories = entries_of(REPOSITORY_DIR, S_IFDIR);
  std::vector<std::vector<FoundPackage>> found(categories.size());
  // found has its full size before the jobs start and each job fills only found[i], so no lock is
  // needed and the order does not depend on which job ends first.
  runtime::run_jobs(categories.size(), [&](std::size_t i) {
    std::string category = REPOSITORY_DIR + "/" + categories[i];
    for (const std::string &NAME : entries_of(category, S_IFDIR)) {
      for (const std::string &FILE : entries_of(category + "/" + NAME, S_IFREG)) {
        if (is_package_file(FILE, NAME))
          found[i].push_back(FoundPackage{categories[i], NAME, FILE});
      }
    }
  });
  std::vector<FoundPackage> all;
  for (std::vector<FoundPackage> &packages : found)
    all.insert(all.end(), packages.begin(), packages.end());
  return all;
}

// The NAME: lines of a slack-desc (or of a .txt holding them).
std::vector<std::string> description_lines(std::string_view text, const std::string &NAME) {
  std::vector<std::string> lines;
  for (std::string_view line : runtime::text_lines(text)) {
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    // The colon is part of the test, so for NAME foo a line of "foobar:" is not taken, nor are the
    // comments and the ruler of a slack-desc.
    if (line.starts_with(NAME + ":"))
      lines.emplace_back(line);
  }
  return lines;
}

std::string lines_text(const std::vector<std::string> &lines) {
  std::string text;
  // Each line gets its own line end, the last one too, and no lines give an empty text. MD5s are
  // taken over this text, so a change of even one byte here makes stored .options files differ
  // from what match_package expects.
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

// Whether the .md5 text gives md5 for FILE: "MD5  FILE", a line end after it
// or not.
bool md5_file_matches(std::string_view text, std::string_view md5, std::string_view FILE) {
  if (text.ends_with('\n'))
    text.remove_suffix(1);
  // 34 is the 32 digits of the MD5 and the two spaces. For foo-1.2-x86_64-1sb.tgz, 22 characters
  // long, the text must hold exactly 56 bytes once its line end is off. The size is tested first
  // because substr throws when its start lies beyond the end.
  return text.size() == 34 + FILE.size() && text.substr(32, 2) == "  " &&
         text.substr(34) == FILE &&
         same_checksum(std::string(text.substr(0, 32)), std::string(md5));
}

// The check of one package of the repository.
struct PackageCheck {
  // A package goes into the lists only when md5_matches and signature_good are set and contents
  // holds a value. All three start out as failed, so a check that stops early leaves the package
  // out.
  FoundPackage found;
  std::array<FileMd5, companions.size()> sums{};
  bool md5_matches = false;
  std::vector<std::string> description;
  std::optional<CachedContents> contents;
  bool signature_good = false;

  std::string md5(Companion which) const { return std::string(sums[which].md5_text()); }
  bool known(Companion which) const { return sums[which].state == FileMd5::State::known; }
};

// What is kept between writes of the lists: both caches, read when first
// needed.
struct RepositoryCaches {
  // The two paths must stay declared before the caches: members are initialised in the order of
  // their declaration, and each cache is read from its path while the object is being made.
  std::string md5_file;
  std::string package_file;
  Md5Cache md5s = Md5Cache::read(md5_file);
  PackageCache packages = PackageCache::read(package_file);

  // Each only spares work: one that cannot be written costs the next
  // write of the lists a few reads.
  void write() {
    md5s.end_pass();
    (void)md5s.write(md5_file);
    (void)packages.write(package_file);
  }
};

// Checks every package of found against its .md5 and .asc (the key's
// public keyring made in workdir when a signature is to be checked), and
// reads what the lists need of each; in found's order.
std::vector<PackageCheck> check_packages(const RepositoryPlaces &places,
                                         const std::string &fingerprint,
                                         const std::vector<FoundPackage> &found,
                                         RepositoryCaches &caches) {
  const std::string &dir = places.REPOSITORY_DIR;
  std::vector<PackageCheck> checks(found.size());
  // The work goes in rounds. Files are read in jobs, each of which writes only its own element of
  // checks, while the package cache is asked and filled between the rounds by this thread alone.
  runtime::run_jobs(found.size(), runtime::usable_processors(), [&](std::size_t i) {
    PackageCheck &check = checks[i];
    check.found = found[i];
    for (std::size_t c = 0; c < companions.size(); ++c)
      check.sums[c] = caches.md5s.md5_of(dir, found[i].path() + std::string(companions[c]));
    // Without the package, its .md5 or its .asc there is nothing to compare, and the package stays
    // failed. A missing .txt or .options does not fail it: the description is then empty, or the
    // file goes unlisted.
    if (!check.known(package_file) || !check.known(md5_file) || !check.known(asc_file))
      return;
    std::optional<std::string> md5_text =
        runtime::read_plain_file(dir + "/" + found[i].path() + ".md5");
    check.md5_matches = md5_text && md5_file_matches(*md5_text, check.md5(package_file),
                                                      found[i].FILE);
    // The description comes from the .txt beside the package, so the archive need not be opened
    // for it.
    std::optional<std::string> txt = runtime::read_plain_file(dir + "/" + found[i].path() + ".txt");
    if (txt)
      check.description = description_lines(*txt, found[i].NAME);
  });
  std::vector<std::size_t> unread;
  std::vector<std::size_t> unchecked;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    PackageCheck &check = checks[i];
    // The sums are kept for each package found, also for one that fails below, so that its files
    // need not be read again while they are unchanged.
    for (std::size_t c = 0; c < companions.size(); ++c)
      caches.md5s.keep(found[i].path() + std::string(companions[c]), check.sums[c]);
    if (!check.md5_matches)
      continue;
    std::string md5 = check.md5(package_file);
    auto size = static_cast<std::uint64_t>(check.sums[package_file].identity.size);
    // Contents are looked up by MD5 and size, not by name: the same file under another path needs
    // no second reading.
    if (const CachedContents *contents = caches.packages.contents(md5, size))
      check.contents = *contents;
    else
      unread.push_back(i);
    // A signature counts as known only for this package MD5, this .asc MD5 and this key together.
    // A new .asc or another signing key therefore leads to a fresh check by gpg.
    check.signature_good =
        caches.packages.signature_known(md5, check.md5(asc_file), fingerprint);
    if (!check.signature_good)
      unchecked.push_back(i);
  }
  // Only packages whose .md5 matched and whose contents were not in the cache are unpacked. One
  // that cannot be read keeps contents empty, and the callers leave it out.
  runtime::run_jobs(unread.size(), runtime::usable_processors(), [&](std::size_t n) {
    PackageCheck &check = checks[unread[n]];
    std::optional<PackageContents> contents = read_package(dir + "/" + check.found.path());
    if (contents)
      check.contents = CachedContents{contents->uncompressed, std::move(contents->listing)};
  });
  for (std::size_t i : unread) {
    PackageCheck &check = checks[i];
    if (check.contents)
      caches.packages.keep_contents(check.md5(package_file),
                                    static_cast<std::uint64_t>(check.sums[package_file].identity.size),
                                    *check.contents);
  }
  // When the cache answered for each signature, neither the key nor gpg is needed.
  if (unchecked.empty())
    return checks;
  runtime::PrivateDirectory home(places.ROOTDIR, "gnupg.");
  std::string keyring = home.path() + "/signing-key.gpg";
  if (!runtime::export_public_key(places.SIGNING_HOME, fingerprint, keyring,
                                  runtime::KeyForm::keyring))
    return checks;  // no key to check with: no signature is good
  std::vector<runtime::SignedFile> files;
  for (std::size_t i : unchecked) {
    std::string path = dir + "/" + checks[i].found.path();
    // Each entry names the signature first and the signed file second, the order stage_lists uses
    // as well.
    files.push_back(runtime::SignedFile{path + ".asc", path});
  }
  std::vector<bool> good = runtime::good_signatures(places.ROOTDIR, keyring, files);
  // Results are matched by position. With unchecked holding 1 and 4, good[0] belongs to checks[1]
  // and good[1] to checks[4].
  for (std::size_t n = 0; n < unchecked.size(); ++n) {
    PackageCheck &check = checks[unchecked[n]];
    check.signature_good = good[n];
    // Only good signatures are remembered, so one that failed is checked again at the next write
    // of the lists.
    if (good[n])
      caches.packages.keep_signature(check.md5(package_file), check.md5(asc_file), fingerprint);
  }
  return checks;
}

// What the lists take of a package that passed its check.
ListedPackage listed(const PackageCheck &check, const std::vector<std::string> &required) {
  // check.contents is read without a test: callers must pass only a check that holds contents.
  ListedPackage package;
  package.found = check.found;
  package.entry.FILE = check.found.FILE;
  package.entry.LOCATION = check.found.location();
  package.entry.compressed = static_cast<std::uint64_t>(check.sums[package_file].identity.size);
  package.entry.uncompressed = check.contents->uncompressed;
  package.entry.required = required;
  package.entry.description = check.description;
  package.listing = check.contents->listing;
  for (std::size_t c = 0; c < companions.size(); ++c) {
    // Companions that are missing or could not be read get no line in the checksum list.
    // match_package then finds no MD5 for such an .options file and reports not_signed.
    if (check.known(static_cast<Companion>(c)))
      package.files.push_back(ListedFile{check.found.path() + std::string(companions[c]),
                                         check.md5(static_cast<Companion>(c))});
  }
  return package;
}

// The requirements each package has in the repository's PACKAGES.TXT as
// it stands, by CATEGORY/NAME/FILE: the recipes said them when the
// packages were added, and only root can have changed them since.
std::map<std::string, std::vector<std::string>> required_so_far(const std::string &dir) {
  std::map<std::string, std::vector<std::string>> required;
  std::optional<std::string> text = runtime::read_plain_file(dir + "/PACKAGES.TXT");
  // Without a list the map is empty, and the callers' lookups by [] then give each package an
  // empty list of requirements.
  if (!text)
    return required;
  for (PackageEntry &entry : read_packages_txt(*text))
    required[entry.LOCATION + "/" + entry.FILE] = std::move(entry.required);
  return required;
}

// Stages text as the list name of the repository and lists it in files.
std::optional<std::string> stage_list(StagedFiles &staged, const std::string &dir,
                                      const std::string &name, const std::string &text,
                                      ChecksumList &files) {
  // nullopt means success here, and a text is the fault. The name joins files only after staging
  // worked, so the checksum list never names a list that was not staged.
  std::optional<std::string> md5 = text_md5(text);
  if (!md5)
    return std::string("no memory for the MD5 of ") + name;
  if (!staged.stage(dir + "/" + name, text))
    return fault_of(errno);
  files.push_back(ListedFile{name, *md5});
  return std::nullopt;
}

// The lists of packages, staged with their signatures: nothing when all is
// staged, otherwise why not. changelog_line: the ChangeLog's new entry, or
// empty to keep the ChangeLog as it is.
std::optional<std::string> stage_lists(StagedFiles &staged, const RepositoryPlaces &places,
                                       const std::string &fingerprint,
                                       const std::vector<ListedPackage> &packages,
                                       const std::string &changelog_line) {
  const std::string &dir = places.REPOSITORY_DIR;
  // Taken once, so that PACKAGES.TXT and the ChangeLog entry of one write carry the same date.
  std::string DATE = date_u_text(static_cast<std::int64_t>(std::time(nullptr)));
  std::vector<PackageEntry> entries;
  std::string manifest;
  ChecksumList files;
  for (const ListedPackage &package : packages) {
    entries.push_back(package.entry);
    manifest += manifest_block(package.found.path(), package.listing);
    files.insert(files.end(), package.files.begin(), package.files.end());
  }
  // Staged empty before the rest because gpg writes the key into this file itself and needs its
  // path.
  std::optional<std::string> key = staged.stage_empty(dir + "/GPG-KEY");
  if (!key)
    return fault_of(errno);
  // While the lists are compressed: the public key exported, and the one
  // agent started that both signatures of the checksum list use.
  std::optional<std::string> manifest_bz2;
  std::string packages_txt_text = packages_txt(DATE, entries);
  std::optional<std::string> packages_gz;
  std::optional<std::string> key_text;
  // The two functions write different variables, which are read only after this call. key_text
  // stays empty when the export fails, and that is reported further down.
  runtime::run_alongside(
      [&] {
        manifest_bz2 = bzip2_text(manifest);
        packages_gz = gzip_text(packages_txt_text);
      },
      [&] {
        if (runtime::export_public_key(places.SIGNING_HOME, fingerprint, *key,
                                       runtime::KeyForm::armoured))
          key_text = runtime::read_plain_file(*key);
        runtime::launch_agent(places.SIGNING_HOME);
      });
  if (!manifest_bz2 || !packages_gz)
    return std::string("no memory to compress the lists");
  if (auto fault = stage_list(staged, dir, "PACKAGES.TXT", packages_txt_text, files))
    return fault;
  if (auto fault = stage_list(staged, dir, "PACKAGES.TXT.gz", *packages_gz, files))
    return fault;
  if (auto fault = stage_list(staged, dir, "MANIFEST.bz2", *manifest_bz2, files))
    return fault;
  std::optional<std::string> changelog = runtime::read_plain_file(dir + "/ChangeLog.txt");
  // With no new line the ChangeLog is not staged again, but its MD5 must still be taken, since the
  // checksum list is written anew from files. Where there is no ChangeLog, none is made.
  if (!changelog_line.empty()) {
    std::string text = changelog_with(changelog.value_or(""), DATE, changelog_line);
    if (auto fault = stage_list(staged, dir, "ChangeLog.txt", text, files))
      return fault;
  } else if (changelog) {
    std::optional<std::string> md5 = text_md5(*changelog);
    if (md5)
      files.push_back(ListedFile{"ChangeLog.txt", *md5});
  }
  std::optional<std::string> key_md5 = key_text ? text_md5(*key_text) : std::nullopt;
  if (!key_md5)
    return std::string("gpg could not export the public key");
  files.push_back(ListedFile{"GPG-KEY", *key_md5});

  // This must come after each file that belongs in the list has been added to files. The checksum
  // list cannot hold its own MD5; the detached signatures made below vouch for it and for its
  // compressed form.
  std::string checksums = checksums_md5(files);
  std::optional<std::string> checksums_gz = gzip_text(checksums);
  if (!checksums_gz)
    return std::string("no memory to compress the lists");
  std::optional<std::string> list = staged.stage(dir + "/CHECKSUMS.md5", checksums);
  std::optional<std::string> list_gz =
      list ? staged.stage(dir + "/CHECKSUMS.md5.gz", *checksums_gz) : std::nullopt;
  std::optional<std::string> list_asc = list_gz ? staged.stage_empty(dir + "/CHECKSUMS.md5.asc")
                                                : std::nullopt;
  std::optional<std::string> list_gz_asc =
      list_asc ? staged.stage_empty(dir + "/CHECKSUMS.md5.gz.asc") : std::nullopt;
  // Each of the four files is staged only when the one before it was, so testing the last one
  // covers them all, and errno is that of the step that failed.
  if (!list_gz_asc)
    return fault_of(errno);
  std::vector<bool> signed_ok = runtime::sign_detached(
      places.SIGNING_HOME, fingerprint,
      {runtime::SignedFile{*list_asc, *list}, runtime::SignedFile{*list_gz_asc, *list_gz}});
  // signed_ok follows the order of the files passed: first the plain list, then the compressed
  // one.
  if (!signed_ok[0] || !signed_ok[1])
    return std::string("gpg could not sign the checksum list");
  // Nothing has been put in place yet: the caller still has to commit staged.
  return std::nullopt;
}

// Removes the files of the package at path (CATEGORY/NAME/FILE) in dir, and
// its directories once empty.
void remove_package(const std::string &dir, const FoundPackage &package) {
  // rmdir removes only empty directories, so the files go first, then the package's directory, and
  // the category last. A category that holds another package stays.
  for (std::string_view companion : companions) {
    // Gone already, or not there: the lists no longer name it either way.
    (void)::unlink((dir + "/" + package.path() + std::string(companion)).c_str());
  }
  // Directories that still hold something stay.
  (void)::rmdir((dir + "/" + package.location()).c_str());
  (void)::rmdir((dir + "/" + package.CATEGORY).c_str());
}

// The check of the new package, staged in dir under its place.
struct StagedPackage {
  FoundPackage found;
  PackageCheck check;
};

// Stages the package file and its four files; nothing when staged,
// otherwise why not.
std::optional<std::string> stage_package(StagedFiles &staged, const RepositoryPlaces &places,
                                         const std::string &fingerprint,
                                         const BuiltPackage &package, StagedPackage &out) {
  // For a path without "/" rfind gives npos, and npos + 1 is 0, so the whole path is taken as
  // FILE.
  std::string FILE = package.path.substr(package.path.rfind('/') + 1);
  out.found = FoundPackage{package.CATEGORY, package.NAME, FILE};
  // The archive is read before anything is staged, so a file that is no package is turned away
  // early. The same reading gives the listing, the size and the slack-desc lines.
  std::optional<PackageContents> contents = read_package(package.path);
  if (!contents)
    return FILE + " is no gzip-compressed tar archive";
  std::optional<std::string> md5 = file_md5(package.path);
  struct stat st;
  if (!md5 || ::stat(package.path.c_str(), &st) != 0)
    return fault_of(errno);
  std::string place = places.REPOSITORY_DIR + "/" + out.found.path();
  std::optional<std::string> file = staged.stage_copy(place, package.path);
  if (!file)
    return fault_of(errno);
  out.check.found = out.found;
  out.check.contents = CachedContents{contents->uncompressed, contents->listing};
  out.check.description = description_lines(contents->slack_desc, package.NAME);
  // Fills a sum as if the file had been read by the MD5 cache, because listed takes only
  // companions whose state is known. At most 32 characters are copied.
  auto known = [&out](Companion which, const std::string &sum) {
    out.check.sums[which].state = FileMd5::State::known;
    std::copy_n(sum.begin(), std::min<std::size_t>(32, sum.size()), out.check.sums[which].md5.begin());
  };
  known(package_file, *md5);
  // listed takes the compressed size from here, and add uses it with the MD5 as the key for the
  // package cache.
  out.check.sums[package_file].identity.size = static_cast<std::int64_t>(st.st_size);
  std::string options = options_lines(package.options);
  // texts and which run side by side: the .txt, the .md5 and the .options. The .md5 line has the
  // form md5_file_matches asks for, or later runs would leave the package out. An .options file is
  // staged even when there are no options, since match_package needs its MD5.
  std::string texts[] = {lines_text(out.check.description), *md5 + "  " + FILE + "\n", options};
  Companion which[] = {txt_file, md5_file, options_file};
  for (std::size_t i = 0; i < 3; ++i) {
    std::optional<std::string> sum = text_md5(texts[i]);
    if (!sum)
      return std::string("no memory for an MD5");
    if (!staged.stage(place + std::string(companions[which[i]]), texts[i]))
      return fault_of(errno);
    known(which[i], *sum);
  }
  // The signature is not among the texts above: it can only be made once the package file is
  // staged, and gpg writes it.
  std::optional<std::string> asc = staged.stage_empty(place + ".asc");
  if (!asc)
    return fault_of(errno);
  if (!runtime::sign_detached(places.SIGNING_HOME, fingerprint, *file, *asc))
    return "gpg could not sign " + FILE;
  // Read back because the .asc needs an MD5 too, both for the checksum list and for the package
  // cache.
  std::optional<std::string> signature = runtime::read_plain_file(*asc);
  std::optional<std::string> asc_md5 = signature ? text_md5(*signature) : std::nullopt;
  if (!asc_md5)
    return "gpg could not sign " + FILE;
  known(asc_file, *asc_md5);
  // Set without a check because the checksum and the signature were just made here. The new
  // package does not go through check_packages: add lists it directly.
  out.check.md5_matches = true;
  out.check.signature_good = true;
  return std::nullopt;
}

// The directory of the package's place, made when missing; the
// directories made, for their removal should the package not be added.
std::optional<std::string> make_package_place(const std::string &dir, const FoundPackage &found,
                                              std::vector<std::string> &made) {
  // The category comes first, as the package's directory lies inside it.
  for (const std::string &path : {dir + "/" + found.CATEGORY, dir + "/" + found.location()}) {
    if (::mkdir(path.c_str(), 0755) == 0) {
      // Noted before chmod is tried, so that a failure there still has the directory removed by
      // add. A directory that existed already is not noted and is left alone.
      made.push_back(path);
      // mkdir takes the umask off the mode: it is set as meant.
      if (::chmod(path.c_str(), 0755) != 0)
        return fault_of(errno);
    } else if (errno != EEXIST) {
      return fault_of(errno);
    }
  }
  return std::nullopt;
}

}  // namespace

// Both sides must use this function: stage_package writes its text as the .options file, and
// match_package compares the MD5 of its text with the listed one. The options A=1 and B=2 give two
// lines, each with its line end.
std::string options_lines(const std::vector<std::string> &options) { return lines_text(options); }

PackageRepository::PackageRepository(RepositoryPlaces places) : places_(std::move(places)) {}

bool PackageRepository::usable(const std::string &fault_prefix) {
  // A refusal lasts for the life of this object and is said once; later calls return without a
  // word. A fault is not remembered, so the next call tries again.
  if (refused_)
    return false;
  RootPlace place = root_place(places_.REPOSITORY_DIR, 0755);
  if (place.state == RootPlace::State::refused) {
    console_line(place_refusal("the package repository " + places_.REPOSITORY_DIR));
    refused_ = true;
    return false;
  }
  if (place.state == RootPlace::State::failed) {
    console_line(fault_prefix + place.fault);
    return false;
  }
  // The place is examined on each call, but the key is asked for only until its fingerprint is
  // known.
  if (!fingerprint_.empty())
    return true;
  SigningKey key = signing_key(places_.SIGNING_HOME, places_.ROOTDIR);
  if (!key.refusal.empty()) {
    console_line(key.refusal);
    refused_ = true;
    return false;
  }
  if (!key.fault.empty()) {
    console_line(fault_prefix + key.fault);
    return false;
  }
  fingerprint_ = key.fingerprint;
  return true;
}

void PackageRepository::add(const BuiltPackage &package) {
  if (!enabled() || refused_)
    return;
  std::string prefix = "Could not add " + package.NAME + " to the package repository: ";
  // Made before usable, which may already need the signing key, and kept until the function
  // returns, after the last signature.
  SigningAgent agent(places_.SIGNING_HOME);
  if (!usable(prefix))
    return;
  const std::string &dir = places_.REPOSITORY_DIR;
  RepositoryCaches caches{places_.ROOTDIR + "/repository.md5cache",
                          places_.ROOTDIR + "/repository.cache"};
  // Declared outside the block below, whose end destroys staged before the directories noted here
  // are removed: rmdir would fail on a directory that still held a file.
  std::vector<std::string> made;
  std::optional<std::string> fault;
  {
    StagedFiles staged(prefix);
    StagedPackage added;
    std::string FILE = package.path.substr(package.path.rfind('/') + 1);
    // The directories must exist before stage_package, which stages files for a place inside them.
    fault = make_package_place(dir, FoundPackage{package.CATEGORY, package.NAME, FILE}, made);
    if (!fault)
      fault = stage_package(staged, places_, fingerprint_, package, added);
    std::vector<FoundPackage> kept;
    std::vector<FoundPackage> replaced;
    if (!fault) {
      for (FoundPackage &found : packages_in(dir))
        (found.NAME == package.NAME ? replaced : kept).push_back(std::move(found));
    }
    std::vector<ListedPackage> listed_packages;
    if (!fault) {
      std::map<std::string, std::vector<std::string>> required = required_so_far(dir);
      for (const PackageCheck &check : check_packages(places_, fingerprint_, kept, caches)) {
        if (check.md5_matches && check.signature_good && check.contents)
          listed_packages.push_back(listed(check, required[check.found.path()]));
        else
          console_line("Leaving out " + check.found.FILE +
                       ": its checksum or signature does not match.");
      }
      listed_packages.push_back(listed(added.check, package.required));
      // The kept packages are in order already; sorting puts the new one at its place, so that
      // PACKAGES.TXT and the manifest follow category, name and file.
      std::sort(listed_packages.begin(), listed_packages.end(),
                [](const ListedPackage &a, const ListedPackage &b) {
                  return std::tie(a.found.CATEGORY, a.found.NAME, a.found.FILE) <
                         std::tie(b.found.CATEGORY, b.found.NAME, b.found.FILE);
                });
      // An upgrade is any case where a package of this NAME was there, even the same file built
      // again. The entry then reads like "xap/foo/foo-1.2-x86_64-1sb.tgz:  Upgraded."
      std::string change = added.found.path() + (replaced.empty() ? ":  Added." : ":  Upgraded.");
      fault = stage_lists(staged, places_, fingerprint_, listed_packages, change);
    }
    if (!fault) {
      runtime::end_if_signalled();  // an interrupt now still leaves the repository as it was
      if (!staged.commit())
        fault = fault_of(errno);
    }
    if (!fault) {
      // Old files go only after the commit, when the lists in place no longer name them. A rebuild
      // with the same file name has just overwritten the old files, so its path must be skipped or
      // the new package would be deleted.
      for (const FoundPackage &old : replaced) {
        if (old.path() != added.found.path())
          remove_package(dir, old);
      }
      // The package is in the repository now; the home directory's copy goes.
      (void)::unlink(package.path.c_str());
      const PackageCheck &check = added.check;
      std::string md5 = check.md5(package_file);
      // The new package did not pass through check_packages, so its results are stored here. The
      // next write of the lists then need not unpack it or check its signature.
      caches.packages.keep_contents(md5, static_cast<std::uint64_t>(check.sums[package_file].identity.size),
                                    *check.contents);
      caches.packages.keep_signature(md5, check.md5(asc_file), fingerprint_);
      caches.write();
      console_line("Added " + added.found.path() + " to the package repository.");
      return;
    }
  }
  // Taken in reverse, the package's directory goes before the category that holds it.
  for (auto path = made.rbegin(); path != made.rend(); ++path)
    (void)::rmdir(path->c_str());  // made for the package, empty again
  // fault holds a text whenever this line is reached, as the path without one has returned above.
  console_line(prefix + *fault);
}

bool PackageRepository::rewrite() {
  const std::string &dir = places_.REPOSITORY_DIR;
  std::string prefix = "Could not write the package repository " + dir + ": ";
  if (refused_)
    return false;
  SigningAgent agent(places_.SIGNING_HOME);
  if (!usable(prefix))
    return false;
  RepositoryCaches caches{places_.ROOTDIR + "/repository.md5cache",
                          places_.ROOTDIR + "/repository.cache"};
  StagedFiles staged(prefix);
  std::map<std::string, std::vector<std::string>> required = required_so_far(dir);
  std::vector<ListedPackage> listed_packages;
  // Becomes false once a package is left out. The lists are still written without it, but the
  // caller learns that the repository is not whole.
  bool all_passed = true;
  for (const PackageCheck &check : check_packages(places_, fingerprint_, packages_in(dir), caches)) {
    if (check.md5_matches && check.signature_good && check.contents) {
      // The requirements come from the PACKAGES.TXT in place, read above before it is replaced; a
      // package it does not name gets none.
      listed_packages.push_back(listed(check, required[check.found.path()]));
      continue;
    }
    console_line("Leaving out " + check.found.FILE + ": its checksum or signature does not match.");
    all_passed = false;
  }
  // The empty last argument keeps the ChangeLog as it is.
  std::optional<std::string> fault = stage_lists(staged, places_, fingerprint_, listed_packages, "");
  if (!fault) {
    // The last point where a signal that came in meanwhile can end the run with the old lists
    // untouched.
    runtime::end_if_signalled();
    if (!staged.commit())
      fault = fault_of(errno);
  }
  if (fault) {
    console_line(prefix + *fault);
    return false;
  }
  caches.write();
  console_line("The package repository " + dir + " holds " + std::to_string(listed_packages.size()) +
               " packages; signed by " + fingerprint_ + ".");
  return all_passed;
}

}  // namespace packages
