/*
 * Checks when a package of the repository may be used in place of a build. lists_of makes the
 * repository's lists and wanted says what the recipe would build; match_package compares them and
 * gives a Kind, with file, location and MD5 when one is found. A match needs the exact file name,
 * the right location, a checksum for the package and one for its options. For the other kinds
 * fallback_line words the reason for building.
 */
#include "packages/repository/packageserver.hpp"

#include <gtest/gtest.h>

#include "packages/repository/lists.hpp"
#include "packages/repository/repository.hpp"
#include "packages/trust/checksum.hpp"

namespace {

using packages::PackageMatch;
using Kind = PackageMatch::Kind;

constexpr const char *package_md5 = "0123456789abcdef0123456789abcdef";

// The MD5 of the options file of options.
std::string options_md5(const std::vector<std::string> &options) {
  // The sum is taken over the same lines options_lines writes, so it is what a package built with
  // these options would have in the list.
  return *packages::text_md5(packages::options_lines(options));
}

// Lists of a repository holding FILE at LOCATION, signed with the MD5s
// given (no .options sum when options_sum is empty).
packages::PackageLists lists_of(const std::string &LOCATION, const std::string &FILE,
                                const std::string &options_sum, bool package_signed = true) {
  packages::PackageLists lists;
  lists.packages.push_back(packages::PackageEntry{FILE, LOCATION, 1, 1, {}, {}});
  packages::ChecksumList files;
  // The package stays listed in PACKAGES.TXT's entries but has no checksum, which must not pass
  // for a missing package.
  if (package_signed)
    files.push_back({LOCATION + "/" + FILE, package_md5});
  // The sum of the options has its own line, under the package's path with ".options" added.
  if (!options_sum.empty())
    files.push_back({LOCATION + "/" + FILE + ".options", options_sum});
  // The sums are written as a CHECKSUMS.md5 text and read back, so the matching sees paths in the
  // form a real list gives.
  lists.checksums = packages::ChecksumIndex(
      packages::read_checksum_list(packages::checksums_md5(files)));
  return lists;
}

// What the cases are compared with: hello 1.0, BUILD 1, in system, for x86_64, without options
// unless some are given.
packages::WantedPackage wanted(std::vector<std::string> options = {}) {
  return packages::WantedPackage{"hello", "system", "1.0", "1", "x86_64", std::move(options)};
}

TEST(PackageServer, TheOptionsFileIsOneAssignmentALine) {
  // No options make an empty text, which has an MD5 like any other. A package built without
  // options is therefore known by that sum, not by a missing one.
  EXPECT_EQ(packages::options_lines({}), "");
  EXPECT_EQ(packages::options_lines({"WITH_X=yes", "CFLAGS=-O2 -pipe"}),
            "WITH_X=yes\nCFLAGS=-O2 -pipe\n");
}

TEST(PackageServer, APackageIsFoundOnlyWhenEverythingIsWhatTheRecipeWouldBuild) {
  // This is the MD5 of the empty options text. An empty options_sum in a row means something else:
  // no .options line in the list at all.
  std::string none = options_md5({});
  // Each row but the first differs from the plain case in one thing, named by what. File names are
  // compared as text, so BUILD 01 is not BUILD 1 here, although same_build_number takes them as
  // equal.
  struct Case {
    const char *what;
    std::string LOCATION;
    std::string FILE;
    std::string options_sum;
    Kind kind;
  } cases[] = {
      {"the machine's ARCH", "system/hello", "hello-1.0-x86_64-1sb.tgz", none, Kind::found},
      {"noarch", "system/hello", "hello-1.0-noarch-1sb.tgz", none, Kind::found},
      {"another ARCH", "system/hello", "hello-1.0-i586-1sb.tgz", none, Kind::not_listed},
      {"another VERSION", "system/hello", "hello-1.1-x86_64-1sb.tgz", none, Kind::not_listed},
      {"another BUILD", "system/hello", "hello-1.0-x86_64-2sb.tgz", none, Kind::not_listed},
      {"the same BUILD written otherwise", "system/hello", "hello-1.0-x86_64-01sb.tgz", none,
       Kind::not_listed},
      {"another tag", "system/hello", "hello-1.0-x86_64-1_SBo.tgz", none, Kind::not_listed},
      {"another compression", "system/hello", "hello-1.0-x86_64-1sb.txz", none, Kind::not_listed},
      {"another category", "network/hello", "hello-1.0-x86_64-1sb.tgz", none, Kind::not_listed},
      {"another name beginning so", "system/hello", "hello-world-1.0-x86_64-1sb.tgz", none,
       Kind::not_listed},
      {"no MD5 of its options", "system/hello", "hello-1.0-x86_64-1sb.tgz", "", Kind::not_signed},
      {"built with options", "system/hello", "hello-1.0-x86_64-1sb.tgz",
       options_md5({"WITH_X=yes"}), Kind::other_options},
  };
  for (const Case &c : cases) {
    PackageMatch match = packages::match_package(lists_of(c.LOCATION, c.FILE, c.options_sum), wanted());
    EXPECT_EQ(match.kind, c.kind) << c.what;
    if (c.kind == Kind::found) {
      EXPECT_EQ(match.FILE, c.FILE) << c.what;
      EXPECT_EQ(match.LOCATION, "system/hello") << c.what;
      EXPECT_EQ(match.md5, package_md5) << c.what;
    }
  }
  // Listed, but the package file itself not in the signed list.
  EXPECT_EQ(packages::match_package(lists_of("system/hello", "hello-1.0-x86_64-1sb.tgz", none, false),
                                    wanted())
                .kind,
            Kind::not_signed);
  // The machine's ARCH first, when both are there.
  packages::PackageLists both = lists_of("system/hello", "hello-1.0-noarch-1sb.tgz", none);
  // Put after the noarch one, so taking it shows that the ARCH decides and not the order in the
  // list.
  both.packages.push_back({"hello-1.0-x86_64-1sb.tgz", "system/hello", 1, 1, {}, {}});
  // The index is made anew because it must hold the sums of both packages. They differ, so the MD5
  // checked below shows which of the two was taken.
  both.checksums = packages::ChecksumIndex(packages::read_checksum_list(packages::checksums_md5(
      {{"system/hello/hello-1.0-noarch-1sb.tgz", package_md5},
       {"system/hello/hello-1.0-noarch-1sb.tgz.options", none},
       {"system/hello/hello-1.0-x86_64-1sb.tgz", "ffffffffffffffffffffffffffffffff"},
       {"system/hello/hello-1.0-x86_64-1sb.tgz.options", none}})));
  PackageMatch match = packages::match_package(both, wanted());
  EXPECT_EQ(match.FILE, "hello-1.0-x86_64-1sb.tgz");
  EXPECT_EQ(match.md5, "ffffffffffffffffffffffffffffffff");
}

TEST(PackageServer, OptionsMatchOnlyExactlyAndInOrder) {
  // The space within a value belongs to it: this is two options, not three.
  std::vector<std::string> built = {"WITH_X=yes", "CFLAGS=-O2 -pipe"};
  packages::PackageLists lists =
      lists_of("system/hello", "hello-1.0-noarch-1sb.tgz", options_md5(built));
  EXPECT_EQ(packages::match_package(lists, wanted(built)).kind, Kind::found);
  // None, one missing, the two swapped, one too many, and one with a second space in its value.
  // Each changes the options text and so its MD5.
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{}, {"WITH_X=yes"}, {"CFLAGS=-O2 -pipe", "WITH_X=yes"},
        {"WITH_X=yes", "CFLAGS=-O2 -pipe", "JACK=no"}, {"WITH_X=yes", "CFLAGS=-O2  -pipe"}})
    EXPECT_EQ(packages::match_package(lists, wanted(options)).kind, Kind::other_options)
        << options.size();
}

TEST(PackageServer, NoBuildNumberAndNoSlashInAFileName) {
  packages::PackageLists lists =
      lists_of("system/hello", "hello-1.0-noarch-1sb.tgz", options_md5({}));
  packages::WantedPackage no_build = wanted();
  // Without a BUILD no file name can be formed, so the answer is no_build although the list has a
  // package of this name and version.
  no_build.BUILD.reset();
  EXPECT_EQ(packages::match_package(lists, no_build).kind, Kind::no_build);
  packages::WantedPackage slash = wanted();
  // The list holds just the file name this version leads to, with its checksums, so it is only the
  // slash that turns it down. A file name must not lead to another directory.
  slash.VERSION = "1.0/../x";
  EXPECT_EQ(packages::match_package(lists_of("system/hello", "hello-1.0/../x-noarch-1sb.tgz",
                                             options_md5({})),
                                    slash)
                .kind,
            Kind::not_listed);
}

TEST(PackageServer, EachFallbackSaysWhyAndWhatIsBuilt) {
  packages::WantedPackage hello = wanted();
  PackageMatch match;
  match.kind = Kind::no_build;
  EXPECT_EQ(packages::fallback_line(match, hello), "hello.SlackBuild gives no BUILD; building hello.");
  // No file was found, so the line is made from what was wanted: version, BUILD with its tag, and
  // ARCH.
  match.kind = Kind::not_listed;
  EXPECT_EQ(packages::fallback_line(match, hello),
            "The package repository has no hello 1.0-1sb for x86_64; building hello.");
  // The next two kinds are about a listed file and name it, so FILE must be set from here on.
  match.FILE = "hello-1.0-noarch-1sb.tgz";
  match.kind = Kind::not_signed;
  EXPECT_EQ(packages::fallback_line(match, hello),
            "The package repository's hello-1.0-noarch-1sb.tgz is not in its signed checksum "
            "list; building hello.");
  match.kind = Kind::other_options;
  EXPECT_EQ(packages::fallback_line(match, hello),
            "The package repository's hello-1.0-noarch-1sb.tgz was built with other options; "
            "building hello.");
}

TEST(PackageServer, WithoutAnAddressThereIsNone) {
  // A server made without arguments is the switched-off state, which callers can ask about with
  // enabled().
  EXPECT_FALSE(packages::PackageServer().enabled());
  EXPECT_TRUE(packages::PackageServer({"http://h/", "0123456789ABCDEF0123456789ABCDEF01234567", "/r"})
                  .enabled());
}

}  // namespace
