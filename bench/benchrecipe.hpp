// The recipe a benchmark of the build step builds: a home directory under
// a work directory, with pkgkiln's work directory in it and the recipe
// 15.0/system/NAME whose SlackBuild is the script given; HOME points at the
// home directory, and SBCMD is the build line as the build step composes it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "packages/build/buildstep.hpp"
#include "runtime/shell.hpp"

struct BenchRecipe {
  BenchRecipe(const std::string &work, const std::string &NAME, const std::string &script)
      : home(work + "/home"), ROOTDIR(home + "/.pkgkiln"),
        PATH(ROOTDIR + "/15.0/system/" + NAME + "/"), SB(PATH + NAME + ".SlackBuild"),
        places{ROOTDIR, ROOTDIR + "/1", home, PATH},
        SBCMD("cd " + runtime::shell_word(PATH) + " && TAG=sb TMP=" +
              runtime::shell_word(places.TEMPDIR) + " OUTPUT=~ " + runtime::shell_word(SB)) {
    std::filesystem::create_directories(PATH);
    std::ofstream(SB) << script;
    std::filesystem::permissions(SB, std::filesystem::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
  }

  std::string home;
  std::string ROOTDIR;
  std::string PATH;
  std::string SB;
  packages::BuildPlaces places;
  std::string SBCMD;
};
