// Helpers for the folder engine tests: file times, a readable dump of the
// display list, and an observer that mirrors the list from its notices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "folders/core/TreeCompare.h"

namespace qv::test {

// Sets a file's modification time (seconds since 1970 UTC and nanoseconds).
void SetMTime(const std::string& path, int64_t unixSeconds, long nanos = 0);
// The local file time a listing shows for that moment (no side adjustment).
int64_t LocalFileTime(int64_t unixSeconds, long nanos = 0);

// One line per row: two blanks per depth, "left|right:status", with "-" for
// an absent side and "/" after folder names.
std::vector<std::string> Rows(const TTreeCompare& t);
// Every row's pair has that row as DisplayIndex and the list is the
// pre-order walk of rows through open folders; empty when so.
std::string CheckRows(const TTreeCompare& t);
// The child pair of `p` whose left or right name is `name`.
TEntryCompare* Child(TFolderCompare* p, const std::string& name);
TFolderCompare* FolderChild(TFolderCompare* p, const std::string& name);

// Rebuilds the list from the notices alone, to check they describe the
// changes exactly.
class TMirrorObserver : public IDisplayObserver {
 public:
  explicit TMirrorObserver(TTreeCompare& t) : t_(t) {
    t.SetDisplay(this);
    rows_ = t.Display.Rows();
  }
  ~TMirrorObserver() override { t_.SetDisplay(nullptr); }
  void RowsInserted(int first, int count) override;
  void RowsRemoved(int first, int count) override;
  void RowChanged(int row) override { changed.push_back(row); }
  void Reset() override {
    rows_ = t_.Display.Rows();
    ++resets;
  }
  void UpdatesSuspended(bool s) override {
    depth += s ? 1 : -1;
    maxDepth = std::max(maxDepth, depth);
  }
  void WindowEnabled(bool e) override { windowToggles.push_back(e); }
  bool Matches() const { return rows_ == t_.Display.Rows(); }

  std::vector<int> changed;
  std::vector<bool> windowToggles;
  int resets = 0, depth = 0, maxDepth = 0;

 private:
  TTreeCompare& t_;
  std::vector<TEntryCompare*> rows_;
};

}  // namespace qv::test
