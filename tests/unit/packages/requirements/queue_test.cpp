/*
 * Checks how a list of wanted packages becomes a build queue with every dependency before its
 * user, and which faults stop it. build_queue() gets its recipes from a callable, so TableBranch
 * stands in for a branch on disk and counts how often each name is asked for. queue_of() joins the
 * two, and the tests compare names, errors, README marks and needs. requirements_of(), which reads
 * the words out of .info text, is tested on its own.
 */
#include "packages/requirements/queue.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tests/unit/packages/requirements/requirementtable.hpp"

using packages::build_queue;
using packages::Queue;
using packages::Recipe;
using Names = std::vector<std::string>;

namespace {

// A branch as a table: name -> its REQUIRES words; every package in "cat".
using Table = std::map<std::string, Names>;

struct TableBranch {
  explicit TableBranch(Table t) : table(std::move(t)) {}

  Table table;
  std::map<std::string, int> lookups;

  std::optional<Recipe> operator()(const std::string &NAME) {
    // Counted before the search, so a name the table lacks leaves a trace too.
    ++lookups[NAME];
    auto found = table.find(NAME);
    if (found == table.end())
      return std::nullopt;
    return Recipe{"cat", found->second};
  }
};

Queue queue_of(TableBranch &branch, const Names &roots) {
  // The lambda holds a reference, so the counts land in the caller's branch and can be read after
  // the call.
  return build_queue(roots, [&branch](const std::string &NAME) { return branch(NAME); }, "15.0");
}

}  // namespace

// In the case of several roots, y needs x first and x needs shared, giving shared, x; then own,
// then y itself. The second root x is already queued and adds nothing.
TEST(Queue, DependenciesFirstEachOnceInTheOrderOfRequires) {
  struct Case {
    const char *what;
    Table table;
    Names roots;
    Names queue;
  } cases[] = {
      {"a leaf", {{"a", {}}}, {"a"}, {"a"}},
      {"a chain", {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, {"a"}, {"c", "b", "a"}},
      {"a diamond",
       {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"d", {}}},
       {"a"},
       {"d", "b", "c", "a"}},
      {"requires in the order written, not by name",
       {{"a", {"z", "m", "b"}}, {"z", {}}, {"m", {}}, {"b", {}}},
       {"a"},
       {"z", "m", "b", "a"}},
      {"a dependency listed twice, and again through another",
       {{"a", {"b", "b", "c"}}, {"b", {}}, {"c", {"b"}}},
       {"a"},
       {"b", "c", "a"}},
      {"only what the root needs",
       {{"a", {"b"}}, {"b", {}}, {"unrelated", {"b"}}},
       {"a"},
       {"b", "a"}},
      {"several roots, each after what the earlier brought in",
       {{"x", {"shared"}}, {"y", {"x", "shared", "own"}}, {"shared", {}}, {"own", {}}},
       {"y", "x"},
       {"shared", "x", "own", "y"}},
      {"a root already queued by an earlier one",
       {{"app", {"lib"}}, {"lib", {}}},
       {"app", "lib"},
       {"lib", "app"}},
  };
  for (Case &c : cases) {
    TableBranch branch{c.table};
    Queue queue = queue_of(branch, c.roots);
    EXPECT_EQ(queue.error, "") << c.what;
    EXPECT_EQ(names_of(queue), c.queue) << c.what;
    // One lookup for each name shows that a package reached by several ways, such as d in the
    // diamond, is not read again.
    for (const auto &[name, count] : branch.lookups)
      EXPECT_EQ(count, 1) << c.what << ": " << name << " looked up more than once";
  }
}

// A missing root and a missing requirement have different messages, the second naming the package
// that asked. In the second case a alone would queue well, yet the later fault leaves no entries
// at all.
TEST(Queue, FaultsGiveOneLineAndNoQueue) {
  struct Case {
    Table table;
    Names roots;
    const char *error;
  } cases[] = {
      {{{"a", {}}}, {"nosuch"}, "No package nosuch in the 15.0 branch."},
      {{{"a", {}}}, {"a", "nosuch"}, "No package nosuch in the 15.0 branch."},
      {{{"a", {"b"}}, {"b", {"x"}}},
       {"a"},
       "b requires x, which the 15.0 branch does not have."},
      {{{"a", {"b"}}, {"b", {"a"}}}, {"a"}, "Requirement loop: a -> b -> a."},
      {{{"a", {"a"}}}, {"a"}, "Requirement loop: a -> a."},
      // The loop as found: from the package met again, not from the root.
      {{{"top", {"leaf", "b"}}, {"leaf", {}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"b"}}},
       {"top"},
       "Requirement loop: b -> c -> d -> b."},
  };
  for (Case &c : cases) {
    TableBranch branch{c.table};
    Queue queue = queue_of(branch, c.roots);
    EXPECT_EQ(queue.error, c.error);
    EXPECT_TRUE(queue.entries.empty()) << c.error;
  }
}

TEST(Queue, ReadmeMarksThePackageAndIsNoPackage) {
  TableBranch branch(Table{{"a", {"%README%", "b"}}, {"b", {"%README%", "%README%"}}, {"c", {}}});
  Queue queue = queue_of(branch, {"a"});
  ASSERT_EQ(names_of(queue), (Names{"b", "a"}));
  EXPECT_TRUE(queue.entries[0].readme_requirements);
  EXPECT_TRUE(queue.entries[1].readme_requirements);
  // The word must not even be asked for. count() is used because operator[] would add the name to
  // the map.
  EXPECT_EQ(branch.lookups.count("%README%"), 0u);
  EXPECT_FALSE(queue_of(branch, {"c"}).entries[0].readme_requirements);
  EXPECT_EQ(queue.entries[0].category, "cat");
}

// Each package needs the next, p0 to p9999, so the walk goes 10000 deep before the first entry can
// be queued. One call frame or more for each level could exhaust the stack.
TEST(Queue, LongChainsNeedNoRecursion) {
  constexpr int length = 10000;
  Table table;
  for (int i = 0; i < length; ++i)
    table["p" + std::to_string(i)] = i + 1 < length ? Names{"p" + std::to_string(i + 1)} : Names{};
  TableBranch chain{table};
  Queue queue = queue_of(chain, {"p0"});
  ASSERT_EQ(queue.entries.size(), std::size_t(length));
  EXPECT_EQ(queue.entries.front().name, "p9999");
  EXPECT_EQ(queue.entries.back().name, "p0");

  // Closes the chain into a ring. The message would name 10001 packages, p0 standing at both ends,
  // so only its start and end are compared.
  table["p9999"] = {"p0"};
  TableBranch loop{table};
  Queue looped = queue_of(loop, {"p0"});
  EXPECT_TRUE(looped.error.starts_with("Requirement loop: p0 -> p1 -> p2 -> "));
  EXPECT_TRUE(looped.error.ends_with(" -> p9998 -> p9999 -> p0."));
}

// A backslash at the line's end continues the value, and blanks and tabs alike part the words.
// REQUIRES counts only at the very start of a line: the commented one and the indented one both
// give nothing.
TEST(Queue, RequiresOfAnInfoFileContinuedLinesToo) {
  EXPECT_EQ(packages::requirements_of("PRGNAM=\"a\"\nREQUIRES=\"b %README% \\\n    c\td\"\n"
                                      "MAINTAINER=\"x\"\n"),
            (Names{"b", "%README%", "c", "d"}));
  EXPECT_EQ(packages::requirements_of("PRGNAM=\"a\"\nREQUIRES=\"\"\n"), Names{});
  EXPECT_EQ(packages::requirements_of("PRGNAM=\"a\"\n"), Names{});
  EXPECT_EQ(packages::requirements_of("# REQUIRES=\"x\"\n  REQUIRES=\"y\"\n"), Names{});
}

TEST(Queue, EachEntryNeedsWhatItsOwnQueueHoldsBeforeIt) {
  // top needs c and d directly, b and a through them; the README word and
  // the second root's own queue play no part in top's.
  TableBranch branch({{"top", {"c", "%README%", "d"}},
                      {"c", {"b"}},
                      {"b", {"a"}},
                      {"d", {"a"}},
                      {"a", {}},
                      {"other", {"e", "a"}},
                      {"e", {}}});
  Queue queue = queue_of(branch, {"top", "other"});
  ASSERT_EQ(names_of(queue), (Names{"a", "b", "c", "d", "top", "e", "other"}));
  std::map<std::string, Names> needs;
  // Needs follow the queue's order, not that of REQUIRES: other asks for e and then a, but a was
  // queued earlier for top, so its needs are a, e.
  for (const packages::QueueEntry &entry : queue.entries)
    needs[entry.name] = entry.needs;
  EXPECT_EQ(needs["a"], Names{});
  EXPECT_EQ(needs["b"], (Names{"a"}));
  EXPECT_EQ(needs["c"], (Names{"a", "b"}));
  EXPECT_EQ(needs["d"], (Names{"a"}));
  EXPECT_EQ(needs["top"], (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(needs["other"], (Names{"a", "e"}));
}
