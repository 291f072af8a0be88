// What removing a package leaves needed by nothing installed: its orphans.
//
// The orphans of NAME are the installed packages of NAME's build queue,
// built from this repository (tags "sb" and "_SBo"), that no other
// installed package still needs. An installed package needs every package
// of its branch recipe's queue; every installed package counts, of any
// tag, but NAME and the orphans themselves: a package kept by something
// installed keeps what it needs in turn. The queues are followed through
// the requirement table of the branch, where a name the table lacks (a
// package gone from the branch) needs nothing. The orphans come in reverse
// queue order, what needed them first.
//
// pkgkiln keeps no record of why a package was installed: a package built
// from this repository and installed by hand is an orphan like any other
// once nothing installed needs it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "packages/installed/pkgname.hpp"
#include "packages/requirements/queue.hpp"

namespace packages {

// The queue of NAME for its removal: built as every queue is, but from the
// table alone, where a name it lacks, NAME included, is a package without
// requirements; so only a requirement loop is a fault.
Queue removal_queue(const RequirementTable &table, const std::string &NAME, const std::string &V);

// The orphans of NAME, whose removal queue is queue, with installed (the
// package database, by name) as it is before the removal.
std::vector<std::string> orphans_of(const std::string &NAME, const Queue &queue,
                                    const RequirementTable &table,
                                    const std::map<std::string, PackageName> &installed);

}  // namespace packages
