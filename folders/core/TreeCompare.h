// The whole comparison of two base folders: building the pairs of a folder
// pair when it opens, expanding and collapsing, re-reading (TreeCompare.cpp),
// the display filter, and the display list of rows kept in step with the
// tree of pairs (TreeRows.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "folders/core/Folders.h"
#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"

namespace qv {

namespace platform {
class TFolderPrefetch;
class TGitIgnore;
}  // namespace platform
class TContentsAhead;

// Told about every change of a display list, after it happened. Batches of
// changes are bracketed by UpdatesSuspended(true) / (false); Reset means the
// list was rebuilt as a whole.
class IDisplayObserver {
 public:
  virtual ~IDisplayObserver() = default;
  virtual void RowsInserted(int first, int count) = 0;
  virtual void RowsRemoved(int first, int count) = 0;
  virtual void RowChanged(int row) = 0;
  virtual void Reset() = 0;
  virtual void UpdatesSuspended(bool suspended) = 0;
  // Long operations disable the main window while they run.
  virtual void WindowEnabled(bool enabled) {}
};

// The rows of the folder window: one pair per row.
class TDisplayList {
 public:
  int Count() const { return static_cast<int>(rows_.size()); }
  TEntryCompare* Row(int i) const { return rows_[static_cast<size_t>(i)]; }
  const std::vector<TEntryCompare*>& Rows() const { return rows_; }

  void SetObserver(IDisplayObserver* o) { observer_ = o; }
  IDisplayObserver* Observer() const { return observer_; }

  void Clear();
  // Inserts and removes runs of rows; row numbers of the pairs are not
  // touched here.
  void Insert(int at, const std::vector<TEntryCompare*>& pairs);
  void Erase(int first, int count);
  void Replace(std::vector<TEntryCompare*> rows);  // a whole new list
  void InvalidateRow(int row);

  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TTreeCompare;
  std::vector<TEntryCompare*> rows_;
  IDisplayObserver* observer_ = nullptr;
  int suspended_ = 0;
};

// The folder window's display filters, which decide the file pairs that get
// a row, in the order of its Show commands (the numbers a session stores).
enum class TDisplayFilter : uint8_t {
  AnyFiles = 0,
  MismatchedFiles = 1,
  MatchingFiles = 2,
  DoubleSides = 3,
  MismatchedDoubleSides = 4,
  SingleSides = 5,
  LeftOlder = 6,
  LeftNewer = 7,
};
// The filter a stored number stands for; none for a number outside 0-7.
std::optional<TDisplayFilter> DisplayFilterOf(int stored);

// How the pairs of a folder are ordered, folders first (the numbers are the
// places of the Sort by commands).
enum class TSortOrder : uint8_t { Name = 0, Type = 1, Date = 2, Size = 3 };

class TTreeCompare {
 public:
  TTreeCompare();
  ~TTreeCompare();
  TTreeCompare(const TTreeCompare&) = delete;
  TTreeCompare& operator=(const TTreeCompare&) = delete;

  std::unique_ptr<TFolderCompare> Root;
  TFolder* LeftFolder() const { return leftBase_.get(); }
  TFolder* RightFolder() const { return rightBase_.get(); }
  TFolder* Folder(TSide s) const { return s == TSide::Left ? LeftFolder() : RightFolder(); }

  std::vector<std::string> Filters;  // file masks, in order
  // Leaves out of each side what git ignores in the repository that holds
  // its base (as `git status --ignored` tells it).
  bool LeaveOutGitIgnored = false;
  // The ignore rules of a side's repository, read when first asked for after
  // SetBases; null when not left out, in no repository, or unreadable (after
  // a warning).
  const platform::TGitIgnore* GitIgnore(TSide side) const;
  bool ShowHidden = false;
  // With ShowHidden, hidden and system entries are listed and compared but
  // get no row, nor does anything below a hidden folder: the headless report
  // judges the whole tree whatever it lists.
  bool HiddenWithoutRows = false;
  bool ShowFolders = false;
  bool ShowMatching = false, ShowMismatched = false, ShowPairs = false, ShowOrphans = false;
  bool OnlyLeftOlder = false, OnlyLeftNewer = false;
  bool CutoffDisabled = false;
  int64_t CutoffTime = 0;
  TSortOrder SortOrder = TSortOrder::Name;
  TDisplayList Display;

  // What the comparison is judged by; the window copies them from the
  // session when it loads one, as it does the filters.
  TFolderCompareRules Criteria;
  TRulesObject TextRules;
  int LeftTimeZone = 0, RightTimeZone = 0;  // hours, -12 to 12
  int TimeZoneHours(TSide side) const { return side == TSide::Left ? LeftTimeZone : RightTimeZone; }
  // Reads an entry of `side` again (the mechanism's ReadInfo) and gives its
  // time that side's time-zone hours, as the listing does, so that it is
  // compared like with like. Throws as ReadInfo does.
  void ReadAdjustedInfo(TEntry* entry, TSide side) const;

  void SetDisplay(IDisplayObserver* observer) { Display.SetObserver(observer); }
  void SetBases(const std::string& leftPath, const std::string& rightPath);
  const std::string& LeftBase() const;
  const std::string& RightBase() const;
  const std::string& Base(TSide s) const { return s == TSide::Left ? LeftBase() : RightBase(); }
  // Lists the file at `path` as a folder from now on, with the mechanism
  // `opener` makes (an archive opened in a folder side); re-read the pair
  // of the folder it lies in to show it. SetBases forgets it.
  void OpenFileAsFolder(const std::string& path, TFileOpener opener);
  // The six display switches of a filter of the folder window.
  void SetDisplayFilter(TDisplayFilter filter);

  // Entry comparison under Criteria. A pair whose contents could not be
  // compared (the user was told) counts as matching and is counted here,
  // from SetBases on.
  int CompareTimes(int64_t a, int64_t b) const;
  // The two files' times compared; 0 (the same) where a side keeps no times.
  int ComparePairTimes(const TEntry* a, const TEntry* b) const;
  bool Differs(const TEntry* left, const TEntry* right) const;
  // Whether Differs of two entries reads their contents (the other criteria
  // do not decide it already).
  bool NeedsContents(const TEntry* left, const TEntry* right) const;
  int SkippedComparisons() const { return skipped_; }
  void PairByBaseName(TFolderCompare* pair);

  void BuildChildren(TFolderCompare* pair);
  void ExpandPair(TFolderCompare* pair);
  void CollapsePair(TFolderCompare* pair);
  void ExpandAll(TFolderCompare* pair = nullptr);
  // Each pair below the root, in the order of the rows of the whole tree
  // opened, with whether it gets a row under the display filter.
  using TPairWalk = std::function<void(const TEntryCompare* pair, bool shown)>;
  // Opens every folder as ExpandAll does and hands every pair to `visit`,
  // holding only the folders open on the way down: once everything below a
  // folder pair was handed on, its pairs and its folders' entries are freed.
  // For a report of any size; the display list stays empty and the root is
  // left closed.
  void WalkAll(const TPairWalk& visit);
  void CollapseAll();
  // A folder pair with no folder that may be opened: each of its folders is
  // one of its own ancestors (a link back up the tree). It is shown but never
  // opened. A pair with a loop on one side only opens the other side's folder
  // and shows the loop's side empty.
  bool IsLoop(const TFolderCompare* pair) const;

  void MarkForReread();
  void RefreshDisplay();
  void RefreshPair(TFolderCompare* pair);
  void RecheckPair(TEntryCompare* pair);
  void RemovePair(TEntryCompare* pair);
  bool IsVisible(const TEntryCompare* pair) const;
  void BuildTreeLines();

  void InsertRows(TFolderCompare* pair, bool keepFolders);
  void RemoveRows(TFolderCompare* pair, bool keepFolders);
  void ShiftRows(TFolderCompare* pair, size_t from, int delta);
  int LastRow(const TEntryCompare* pair) const;

  // The read-aheads of the walk in progress, null outside one: the folder
  // listings of Expand All, and the contents compared ahead during Expand
  // All and Refresh. The folders' mechanisms and the pairing take them from
  // the tree that walks.
  platform::TFolderPrefetch* FolderAhead() const { return folderAhead_; }
  TContentsAhead* ContentsAhead() const { return contentsAhead_; }

 private:
  // Sets the tree's read-aheads for its lifetime, and the ones before again after it.
  class TWalkAhead {
   public:
    TWalkAhead(TTreeCompare& tree, platform::TFolderPrefetch* folders, TContentsAhead* contents)
        : tree_(tree), folders_(tree.folderAhead_), contents_(tree.contentsAhead_) {
      tree.folderAhead_ = folders;
      tree.contentsAhead_ = contents;
    }
    ~TWalkAhead() {
      tree_.folderAhead_ = folders_;
      tree_.contentsAhead_ = contents_;
    }
    TWalkAhead(const TWalkAhead&) = delete;
    TWalkAhead& operator=(const TWalkAhead&) = delete;

   private:
    TTreeCompare& tree_;
    platform::TFolderPrefetch* folders_;
    TContentsAhead* contents_;
  };

  // The paths of a pair the walk is in, kept name by name rather than built
  // from the top at every level: below the bases (for the progress window)
  // and of each side's folder.
  struct TWalkPaths {
    std::string rel, left, right;
  };
  // Opens the folders below `pair`; with `visit`, hands on and frees as
  // WalkAll does.
  void ExpandBelow(TFolderCompare* pair, TWalkPaths& w, const TPairWalk* visit);
  void WalkFrom(TFolderCompare* pair, const TPairWalk* visit);
  bool MetadataDiffers(const TEntry* left, const TEntry* right) const;
  bool RefreshTree(TFolderCompare* pair, std::string& rel);
  // Lays the rows out anew from the tree; children of pairs outside
  // `refreshed` (when given) keep the rows they had.
  void RebuildRows(const std::unordered_set<const TFolderCompare*>* refreshed);
  void Renumber(int from);
  void SortChildren(TFolderCompare* pair);
  static size_t IndexInParent(const TEntryCompare* pair);

  // What the bases tell their entries (the bases' names too, for callers that
  // keep a reference); before the bases, so that it outlives them.
  TBaseContext context_;
  std::unique_ptr<TFolder> leftBase_, rightBase_;
  mutable TSides<std::unique_ptr<platform::TGitIgnore>> gitIgnore_;
  mutable TSides<bool> gitIgnoreRead_;
  std::unordered_set<const TFolderCompare*> refreshed_;
  bool refreshShown_ = false;
  mutable int skipped_ = 0;
  platform::TFolderPrefetch* folderAhead_ = nullptr;
  TContentsAhead* contentsAhead_ = nullptr;
};

// A pair with a hidden or system entry, or one below a folder pair with one.
bool IsHiddenPair(const TEntryCompare* pair);
// The pair's own entries are hidden or system entries (not those above it).
bool HasHiddenEntry(const TEntryCompare* pair);

// The visitor of MergePairs that appends a new pair to owner's children, with
// its status.
bool AddPair(TFolderCompare* owner, TEntry* left, TEntry* right);
// Sort comparison of two pairs under the comparison's SortOrder: true when a
// goes before b.
bool PairOrder(const TTreeCompare& tree, const TEntryCompare* a, const TEntryCompare* b);

// The program's comparison.
extern TTreeCompare TreeCompare;

}  // namespace qv
