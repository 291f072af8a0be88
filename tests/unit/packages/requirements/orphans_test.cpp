/*
 * Works out which installed packages are left without a user once one package is removed.
 * removal_queue() gives the package and what it needs, dependencies first; orphans_of() then picks
 * from that queue by what is installed, by tag, and by what the other installed packages still
 * need. The tests keep one table and queue and vary the installed set.
 */
#include "packages/requirements/orphans.hpp"

#include <gtest/gtest.h>

#include "tests/unit/packages/requirements/requirementtable.hpp"

using packages::PackageName;
using packages::RequirementTable;
using Names = std::vector<std::string>;

namespace {

// The package database from entries NAME-VERSION-ARCH-BUILD.
std::map<std::string, PackageName> installed_of(const Names &entries) {
  std::map<std::string, PackageName> installed;
  for (const std::string &entry : entries) {
    // The result is used unchecked, so each entry must be a full NAME-VERSION-ARCH-BUILD. Of two
    // entries with one name, emplace keeps the first.
    std::optional<PackageName> package = packages::split_package_name(entry);
    installed.emplace(package->name, *package);
  }
  return installed;
}

}  // namespace

TEST(Orphans, WhatOnlyTheRemovedPackageNeededInReverseQueueOrder) {
  // app needs gui and net; gui needs widgets and img; img needs zlib;
  // net needs zlib; tool needs img. Each case: what is installed, then the
  // orphans of removing app.
  RequirementTable table = table_of({{"app", {"gui", "net", "%README%"}},
                                     {"gui", {"widgets", "img"}},
                                     {"widgets", {}},
                                     {"img", {"zlib"}},
                                     {"zlib", {}},
                                     {"net", {"zlib"}},
                                     {"tool", {"img"}},
                                     {"other", {}}});
  // Builds ending in sb or _SBo can be orphans here, a bare build number cannot. In the second
  // case tool still needs img, and img needs zlib, so both stay, while net, gui and widgets go.
  struct Case {
    const char *what;
    Names installed;
    Names orphans;
  } cases[] = {
      {"all of the repository's tags, nothing else installed",
       {"app-1-x86_64-1sb", "gui-1-x86_64-1_SBo", "widgets-1-x86_64-1sb", "img-1-x86_64-1sb",
        "zlib-1-x86_64-1sb", "net-1-x86_64-1sb"},
       {"net", "gui", "img", "zlib", "widgets"}},
      {"a package installed beside it keeps what its queue holds",
       {"app-1-x86_64-1sb", "gui-1-x86_64-1sb", "widgets-1-x86_64-1sb", "img-1-x86_64-1sb",
        "zlib-1-x86_64-1sb", "net-1-x86_64-1sb", "tool-1-x86_64-1sb"},
       {"net", "gui", "widgets"}},
      {"so does one of another tag",
       {"app-1-x86_64-1sb", "gui-1-x86_64-1sb", "img-1-x86_64-1sb", "zlib-1-x86_64-1sb",
        "tool-1-x86_64-1"},
       {"gui"}},
      {"packages of another tag are never orphans",
       {"app-1-x86_64-1sb", "widgets-1-x86_64-1", "img-1-x86_64-1sb", "zlib-1-x86_64-1_SBo"},
       {"img", "zlib"}},
      {"and keep what their recipes need",
       {"app-1-x86_64-1sb", "gui-1-x86_64-1", "img-1-x86_64-1sb", "zlib-1-x86_64-1sb"},
       {}},
      {"what is not installed is passed over; an unrelated package keeps nothing",
       {"app-1-x86_64-1sb", "zlib-1-x86_64-1sb", "other-1-noarch-1sb"},
       {"zlib"}},
      {"an installed package the branch does not have needs nothing",
       {"app-1-x86_64-1sb", "gui-1-x86_64-1sb", "img-1-x86_64-1sb", "zlib-1-x86_64-1sb",
        "keeper-1-x86_64-1sb"},
       {"gui", "img", "zlib"}},
      {"nothing installed but app", {"app-1-x86_64-1sb"}, {}},
  };
  packages::Queue queue = packages::removal_queue(table, "app", "15.0");
  // gui comes first in app's requirements, so widgets, zlib and img precede it; net finds zlib
  // already queued. Read backwards without app, this gives the first case's net, gui, img, zlib,
  // widgets: each package goes before what it needs.
  ASSERT_EQ(names_of(queue), (Names{"widgets", "zlib", "img", "gui", "net", "app"}));
  for (const Case &c : cases)
    EXPECT_EQ(packages::orphans_of("app", queue, table, installed_of(c.installed)), c.orphans)
        << c.what;

  // Once the branch has keeper, needing gui, gui stays and keeps what it needs.
  table["keeper"] = packages::Recipe{"cat", {"gui"}};
  EXPECT_EQ(packages::orphans_of("app", queue, table,
                                 installed_of({"app-1-x86_64-1sb", "gui-1-x86_64-1sb",
                                               "img-1-x86_64-1sb", "zlib-1-x86_64-1sb",
                                               "keeper-1-x86_64-1sb"})),
            Names{});
}

// Unlike a queue for building, a removal queue takes names the branch lacks: gone keeps its place
// before app, and old makes a queue of itself alone. A loop is still an error.
TEST(Orphans, TheRemovalQueueOfAPackageGoneFromTheBranchOrNeedingOne) {
  RequirementTable table = table_of({{"app", {"lib", "gone"}}, {"lib", {}}, {"a", {"b"}},
                                     {"b", {"a"}}});
  packages::Queue queue = packages::removal_queue(table, "app", "15.0");
  EXPECT_EQ(names_of(queue), (Names{"lib", "gone", "app"}));
  // gone is an orphan though the branch has no recipe for it, because app's recipe names it and it
  // is installed. lib is not installed and is passed over.
  EXPECT_EQ(packages::orphans_of("app", queue, table,
                                 installed_of({"app-1-x86_64-1sb", "gone-0.9-noarch-1_SBo"})),
            Names{"gone"});
  EXPECT_EQ(names_of(packages::removal_queue(table, "old", "15.0")), Names{"old"});
  EXPECT_EQ(packages::removal_queue(table, "a", "15.0").error, "Requirement loop: a -> b -> a.");
}
