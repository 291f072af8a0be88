/*
 * Asks which packages of a requirement table need a given name, directly or through others, and
 * when a loop turns the answer into an error. Each test builds one table with table_of() and runs
 * many names against it; described() flattens a result into plain strings, so one comparison
 * covers names, order, directness and error.
 */
#include "packages/requirements/dependents.hpp"

#include <gtest/gtest.h>

#include "tests/unit/packages/requirements/requirementtable.hpp"

using packages::Dependents;
using packages::RequirementTable;
using Names = std::vector<std::string>;

namespace {

// "name" for each dependent, "name!" for a direct one; or the error.
Names described(const Dependents &dependents) {
  // An error stands alone here: any packages given beside it would not show in the comparison.
  if (!dependents.error.empty())
    return {dependents.error};
  Names names;
  for (const packages::Dependent &dependent : dependents.packages)
    names.push_back(dependent.name + (dependent.directly ? "!" : ""));
  return names;
}

}  // namespace

// For lib, top comes in only through mid and so has no mark, while both needs it directly as well
// as through mid and is marked once. The answers come in name order. That gone-too needs the
// absent gone is no error.
TEST(Dependents, EveryPackageWhoseQueueHoldsTheName) {
  RequirementTable table = table_of({{"lib", {}},
                                     {"mid", {"lib"}},
                                     {"top", {"mid", "%README%"}},
                                     {"both", {"lib", "mid"}},
                                     {"other", {"zlib"}},
                                     {"zlib", {}},
                                     {"gone-too", {"lib", "gone"}},
                                     {"twice", {"lib", "lib"}}});
  struct Case {
    std::string NAME;
    Names dependents;
  } cases[] = {
      {"lib", {"both!", "gone-too!", "mid!", "top", "twice!"}},
      {"mid", {"both!", "top!"}},
      {"top", {}},
      {"zlib", {"other!"}},
      // A name the table lacks is still needed by what names it.
      {"gone", {"gone-too!"}},
      {"nosuch", {}},
      {"%README%", {}},  // no package
  };
  for (const Case &c : cases)
    EXPECT_EQ(described(packages::dependents_of(table, c.NAME, "15.0")), c.dependents) << c.NAME;
}

// A loop counts when its packages lead to the name asked for. b needs lib and a needs b, so asking
// for lib runs into a -> b -> a; the loop of self, which never reaches lib, is not reported.
TEST(Dependents, ALoopOnTheWayIsAFaultAndALoopElsewhereIsNot) {
  RequirementTable table = table_of({{"lib", {}},
                                     {"a", {"b"}},
                                     {"b", {"a", "lib"}},
                                     {"c", {"d"}},
                                     {"d", {"c", "zlib"}},
                                     {"zlib", {}},
                                     {"user", {"lib", "c"}},
                                     {"self", {"self", "zlib"}},
                                     {"ring", {"lib2"}},
                                     {"lib2", {"ring"}}});
  struct Case {
    std::string NAME;
    Names result;
  } cases[] = {
      {"lib", {"Requirement loop: a -> b -> a."}},
      {"zlib", {"Requirement loop: c -> d -> c."}},
      // user needs the loop c <-> d, but the loop does not lead to user.
      {"user", {}},
      {"c", {"Requirement loop: c -> d -> c."}},
      {"lib2", {"Requirement loop: lib2 -> ring -> lib2."}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(described(packages::dependents_of(table, c.NAME, "15.0")), c.result) << c.NAME;
  // In the larger table c -> d -> c is what zlib reports, so the loop of self needs a table
  // without c and d to be seen.
  RequirementTable selfish = table_of({{"self", {"self", "zlib"}}, {"zlib", {}}});
  EXPECT_EQ(described(packages::dependents_of(selfish, "zlib", "15.0")),
            Names{"Requirement loop: self -> self."});
}
