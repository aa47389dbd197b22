// The folder window's command rules kept apart from Qt: which commands the
// selection allows and how they are captioned, Select Newer, the targets of
// Expand Subfolders and the recent-session items of the File menu.
#pragma once

#include <string>
#include <vector>

#include "mainwin/core/RowStyle.h"

namespace qv {

class TEntry;
class TEntryCompare;
class TFolderCompare;
class TNameValueList;
class TTreeCompare;

// What UpdateCommands decides from the selection.
struct TCommandState {
  bool Single = false;      // exactly one row selected
  bool Any = false;         // at least one row selected
  bool FileOnSide = false;  // single, a file pair, with an entry on the active side
  bool AllFolders = true;   // every selected row is a folder pair (true for none)
  int Row = -1;  // the row single-row commands act on
  bool OpenEnabled = false;
  // The caption of the Open items; empty leaves it as it was.
  std::string OpenCaption;
  bool FolderToOpen = false;  // the focused row is a folder pair Open acts on
  bool RenameVisible = false;
  bool AcquireCutoffVisible = false;
  bool ExpandSubfoldersVisible = false;
  bool SetBaseFolderVisible = false;
  bool PopupSeparatorVisible = false;
};

// `selected` in list order.
TCommandState ComputeCommandState(const TTreeCompare& tree, const std::vector<int>& selected,
                                  int activeSide);

// The entry of a row on side 1 or 2; null for a row out of range or an
// absent side.
TEntry* RowEntry(const TTreeCompare& tree, int row, int side);

// The row showing `entry` on `side`, or the row of `pair`; -1 when none
// does. Only addresses are compared, so an entry or pair that has gone since
// it was noted is simply not found.
int RowOfEntry(const TTreeCompare& tree, const TEntry* entry, int side);
int RowOfPair(const TTreeCompare& tree, const TEntryCompare* pair);

// The listed entry of a pending link's file. Re-reading a folder replaces its
// entries and a new one may take an old one's address, so an entry found by
// address must still have the link's path; otherwise the file is looked up
// by path. Null when the file is no longer listed on the link's side.
const TEntry* LinkedEntry(const TTreeCompare& tree, const TPendingLink& link);

// What tells a pair apart from a newer one that took its memory after it went:
// its parent pair and the names of its two entries ("" for an absent side).
struct TPairMark {
  const TEntryCompare* Parent = nullptr;
  std::string Left, Right;
  bool operator==(const TPairMark&) const = default;
};
TPairMark MarkOf(const TEntryCompare* pair);

// The rows Select Newer selects: file pairs with both sides whose left time
// is later (or, with `rightNewer`, earlier) than the right time.
std::vector<int> SelectNewerRows(const TTreeCompare& tree, bool rightNewer);

// The folder pairs Expand Subfolders opens: every selected folder pair, in
// list order.
std::vector<TFolderCompare*> ExpandSubfolderPairs(const TTreeCompare& tree,
                                                  const std::vector<int>& selected);

// "&1 name" ... "&9 name" for the sessions of `sessions` from the top,
// without the untitled one.
std::vector<std::string> RecentSessionCaptions(const TNameValueList& sessions);
// The session name of a recent-session caption: what follows its first blank.
std::string RecentSessionName(const std::string& caption);

// The filter a stored session value puts down: 0 to 7, anything else shows
// every file.
int SessionFilterButton(int stored);

}  // namespace qv
