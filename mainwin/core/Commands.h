// The folder window's command rules kept apart from Qt: which commands the
// selection allows and how they are captioned, Select Newer, the targets of
// Expand Subfolders and the recent-session items of the File menu.
#pragma once

#include <cstdint>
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
  int Row = -1;             // the row single-row commands act on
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
                                  TSide activeSide);

// The entry of a row on a side; null for a row out of range or an absent side.
TEntry* RowEntry(const TTreeCompare& tree, int row, TSide side);

// The row of the pair with this Serial; -1 when no row shows it (a pair
// that has gone since it was noted is simply not found).
int RowOfPair(const TTreeCompare& tree, uint64_t serial);
// The pair with this Serial if a row shows it, else null.
TEntryCompare* ShownPair(const TTreeCompare& tree, uint64_t serial);

// Brings a pending link up to its file and answers the file's row, -1 when
// the file is no longer listed on the link's side. A re-read replaces the
// pairs and entries of a folder, so the link's pair is found by its serial
// and must still show the link's path; otherwise the file is looked up by
// path. Entry and Pair are set to what was found (null and 0 for none).
int FollowLink(const TTreeCompare& tree, TPendingLink& link);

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
