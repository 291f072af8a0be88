/*
 * Composes the page on one package from its recipe files, the requirement table, the package
 * database and its description. info_page reads the .info and the SlackBuild, fixes the order of
 * the lines, and leaves the wording of the longer ones to the helpers above it. The sources in
 * InfoSources are borrowed by reference and must live through the call.
 */
#include "packages/discovery/infopage.hpp"

#include <algorithm>
#include <map>

#include "packages/branch/info.hpp"
#include "packages/installed/outdated.hpp"
#include "runtime/linereader.hpp"

namespace packages {

namespace {

// The words joined by single spaces; "none" for no word.
std::string words_or_none(const std::vector<std::string> &words) {
  std::string line;
  for (const std::string &word : words)
    line += (line.empty() ? "" : " ") + word;
  return line.empty() ? "none" : line;
}

// Without a VERSION the line keeps its label with nothing after it. VERSION 1.2 and a SlackBuild
// line BUILD=${BUILD:-3} give "Version: 1.2 build 3".
std::string version_line(const std::map<std::string, std::string> &assignments,
                         const std::string &slackbuild) {
  auto version = assignments.find("VERSION");
  std::string line = "Version: " + (version == assignments.end() ? "" : version->second);
  if (std::optional<std::string> build = slackbuild_build_number(slackbuild))
    line += " build " + *build;
  return line;
}

// The packages of table whose own REQUIRES name NAME, in byte order.
std::vector<std::string> listed_by(const RequirementTable &table, const std::string &NAME) {
  // The table leads from a package to what it requires, so the reverse question takes a pass over
  // the whole table. Only direct requirements are found, not those reached through another
  // package.
  std::vector<std::string> names;
  for (const auto &[name, recipe] : table) {
    if (std::find(recipe.requirements.begin(), recipe.requirements.end(), NAME) !=
        recipe.requirements.end())
      names.push_back(name);
  }
  return names;
}

std::string installed_line(const InfoSources &from, const std::string &NAME) {
  const PackageName *installed = from.database.find(NAME);
  if (installed == nullptr)
    return "Installed: no";
  std::string line = "Installed: " + installed_as(*installed);
  // The tag is tested first, so a package built elsewhere is not marked outdated and no recipe is
  // read for it. A repository build that the branch lacks gets no mark either, since its
  // comparison leaves outdated false.
  if (is_repository_build(*installed) && compare_with_recipe(*installed, from.branch).outdated)
    line += " (outdated)";
  return line;
}

}  // namespace

std::vector<std::string> info_page(InfoSources &from, const std::string &CATEGORY,
                                   const std::string &NAME) {
  // The directory comes with its closing slash, so file names are appended to it directly.
  std::string PATH = from.branch.directory(CATEGORY, NAME);
  std::string info = runtime::read_whole_file(PATH + NAME + ".info");
  std::map<std::string, std::string> assignments = read_assignments(info);
  std::vector<std::string> lines{NAME + " (" + CATEGORY + ")"};
  // This is the one line that may be absent, so the lines after it have no fixed position in the
  // result.
  if (std::optional<std::string> description = from.descriptions.of(CATEGORY, NAME))
    lines.push_back("Description: " + *description);
  lines.push_back(version_line(assignments, runtime::read_whole_file(PATH + NAME + ".SlackBuild")));
  // The [] adds an empty string when HOMEPAGE is absent, so a missing and an empty value both show
  // as "none". It needs a map that may be changed, which is why version_line uses find on its
  // const one.
  const std::string &homepage = assignments["HOMEPAGE"];
  lines.push_back("Homepage: " + (homepage.empty() ? std::string("none") : homepage));
  lines.push_back("Sources: " + words_or_none(read_sources(info, machine_name()).urls));
  lines.push_back("Requires: " + words_or_none(requirements_of(info)));
  lines.push_back("Required by: " + words_or_none(listed_by(from.table, NAME)));
  lines.push_back(installed_line(from, NAME));
  return lines;
}

}  // namespace packages
