// A small file system of its own for tests that need a full disk: a tmpfs
// mounted by the test (root only) in a mount namespace of the test process,
// so nothing outside sees it and nothing is left mounted if the test dies.
#pragma once

#include <cstddef>
#include <string>

namespace qv::test {

class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(size_t bytes = 256 * 1024);
  ~TSmallFileSystem();
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  // False when it could not be mounted; why() then says why, for GTEST_SKIP.
  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Takes every free block with a filler file, so that the next write fails
  // with ENOSPC while creating names still works.
  void Fill();
  // Gives the space back.
  void Unfill();
  // The names in the root folder apart from the filler, sorted.
  std::string Names() const;

 private:
  std::string path_, why_;
  bool mounted_ = false;
};

}  // namespace qv::test
