#include "packages/build/localcopy.hpp"

#include <filesystem>
#include <system_error>

#include "runtime/iofailure.hpp"

namespace packages {

RecipeCopy::RecipeCopy(const std::string &ROOTDIR, const std::string &LOCAL_DIR,
                       const std::string &NAME)
    : work_(ROOTDIR, "local.", runtime::PrivateDirectory::Guarded::no), PATH_(work_.path() + "/" + NAME + "/") {
  std::error_code copied;
  std::filesystem::copy(LOCAL_DIR + "/" + NAME, work_.path() + "/" + NAME,
                        std::filesystem::copy_options::recursive, copied);
  if (copied)
    runtime::io_failure(copied.value());
}

}  // namespace packages
