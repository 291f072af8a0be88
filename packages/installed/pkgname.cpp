/*
 * Splits a package name into its four fields and joins them again. The split goes from the right,
 * because the name may hold hyphens itself while version, arch and build cannot.
 */
#include "packages/installed/pkgname.hpp"

namespace packages {

std::optional<PackageName> split_package_name(std::string_view text) {
  std::size_t build = text.rfind('-');
  // No field may be empty, and refusing position 0 also keeps build - 1 from wrapping around. In
  // "foo-bar-1.0-x86_64-1" the hyphens used are at 18, 11 and 7, which leaves "foo-bar" as the
  // name.
  if (build == std::string_view::npos || build == 0 || build + 1 == text.size())
    return std::nullopt;
  std::size_t arch = text.rfind('-', build - 1);
  if (arch == std::string_view::npos || arch == 0 || arch + 1 == build)
    return std::nullopt;
  std::size_t version = text.rfind('-', arch - 1);
  if (version == std::string_view::npos || version == 0 || version + 1 == arch)
    return std::nullopt;
  return PackageName{std::string(text.substr(0, version)),
                     std::string(text.substr(version + 1, arch - version - 1)),
                     std::string(text.substr(arch + 1, build - arch - 1)),
                     std::string(text.substr(build + 1))};
}

std::string full_name(const PackageName &package) {
  return package.name + "-" + package.version + "-" + package.arch + "-" + package.build;
}

}  // namespace packages
