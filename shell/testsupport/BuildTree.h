// Files of the build tree, found from the running test program's own folder,
// so that a copy of the tree (the unprivileged test run makes one when its
// user cannot reach the build folder) runs its tests as well.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Paths.h"

namespace qv::test {

// QUORVA_BUILD_ROOT is the way from the test program's folder up to the top
// of the build tree ("..", "."), set for every test program.
inline std::string InBuildTree(const std::string& rel) {
  return (std::filesystem::path(platform::ExecutableDir()) / QUORVA_BUILD_ROOT / rel)
      .lexically_normal()
      .string();
}

}  // namespace qv::test
