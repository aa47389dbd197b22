// A comparison of two temporary folders L and R for the file operation
// tests, with a scripted prompt and readable rows.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileops/core/FileOps.h"
#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv::test {

class FileOpsTest : public ::testing::Test {
 protected:
  FileOpsTest();
  ~FileOpsTest() override;

  std::string L(const std::string& rel = "") const { return rel.empty() ? left_ : left_ + "/" + rel; }
  std::string R(const std::string& rel = "") const { return rel.empty() ? right_ : right_ + "/" + rel; }
  // Writes a file with the given modification time (seconds since 1970).
  void File(const std::string& path, const std::string& bytes, int64_t unixSeconds = 1'600'000'000);

  // Sets the bases and opens the top level under display filter `filter`.
  void Load(int filter = 0);
  // The row whose pair has `name` on either side; -1 when none.
  int RowOf(const std::string& name) const;
  TFolderCompare* FolderPairAt(int row) const;
  // One "left|right:status" per row, "-" for an absent side.
  std::vector<std::string> Rows() const;
  // The dialogs asked, one "Dialog:text" each.
  std::vector<std::string> Asked() const;

  TempDir dir_;
  std::string left_, right_;
  TTreeCompare tree;
  TScriptedPrompt prompt;

 private:
  bool confirmCopy_, makeBackups_;
};

// Writes past `bytes` fail with EFBIG while it lives.
class RlimitFsize {
 public:
  explicit RlimitFsize(rlim_t bytes) {
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~RlimitFsize() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_;
  sighandler_t old_handler_;
};

bool IsReadOnly(const std::string& path);
void SetReadOnly(const std::string& path, bool on);
bool PathExists(const std::string& path);

}  // namespace qv::test
