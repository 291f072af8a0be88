// The package repository benchmark's program: adds one package to the
// repository (packages::PackageRepository::add, what a build does once
// upgradepkg installed it: the package and its four files staged, every
// other package's files checked through the caches, all lists written,
// compressed and signed again), for timing the whole process from
// outside.
//
//   bench_repository add REPOSITORY_DIR SIGNING_HOME ROOTDIR PACKAGE NAME CATEGORY
//
// PACKAGE is the package file, which is moved into the repository.
#include <string>

#include "packages/repository/repository.hpp"
#include "runtime/console.hpp"

int main(int argc, char **argv) {
  if (argc != 8 || std::string(argv[1]) != "add")
    return 2;
  runtime::console_start();
  packages::PackageRepository repository(packages::RepositoryPlaces{argv[2], argv[3], argv[4]});
  repository.add(packages::BuiltPackage{argv[5], argv[6], argv[7], {}, {}});
  runtime::console_flush();
  return 0;
}
