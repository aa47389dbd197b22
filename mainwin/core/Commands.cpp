/*
 * Answers questions about the rows on display by reading tree.Display anew at each call; nothing
 * is cached here. A row number is just a position in that list, while a pair is recognised by its
 * Serial, so FollowLink and ShownPair go through RowOfPair to get from one to the other. RowEntry
 * adds the range test that lets callers pass -1 for a row not found. FollowLink alone changes an
 * argument: it updates the link it is given.
 */
#include "mainwin/core/Commands.h"

#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "session/core/Session.h"
#include "shell/core/NameValueList.h"

namespace qv {

TEntry* RowEntry(const TTreeCompare& tree, int row, TSide side) {
  if (row < 0 || row >= tree.Display.Count()) return nullptr;
  return tree.Display.Row(row)->Entry(side);
}

TCommandState ComputeCommandState(const TTreeCompare& tree, const std::vector<int>& selected,
                                  TSide activeSide) {
  TCommandState s;
  const int rows = tree.Display.Count();
  s.Single = selected.size() == 1;
  s.Any = !selected.empty();
  const TEntryCompare* focused = nullptr;
  if (s.Single) {
    // The selected row, even when the list's focus was moved off it.
    s.Row = selected.front();
    // A single selected row must be on display, as it is read here without the range test of the
    // loop below.
    focused = tree.Display.Row(s.Row);
    s.FileOnSide = !focused->IsFolderPair() && RowEntry(tree, s.Row, activeSide);
    s.AllFolders = focused->IsFolderPair();
  } else {
    for (int r : selected)
      if (r >= 0 && r < rows && !tree.Display.Row(r)->IsFolderPair()) s.AllFolders = false;
  }
  if (s.Single) {
    if (focused->IsFolderPair()) {
      s.FolderToOpen = true;
      s.OpenCaption =
          static_cast<const TFolderCompare*>(focused)->Expanded ? "Close Folder" : "&Open Folder";
    } else {
      s.OpenCaption = "&Open in Viewer";
    }
  }
  s.OpenEnabled = s.Single;
  s.RenameVisible = s.FileOnSide;
  s.AcquireCutoffVisible = s.Single && !tree.CutoffDisabled;
  // AllFolders stays true for an empty selection, so this item and the separator show then too,
  // whereas Set as Base Folder also needs Single.
  s.ExpandSubfoldersVisible = s.AllFolders;
  s.SetBaseFolderVisible = s.Single && s.AllFolders;
  s.PopupSeparatorVisible =
      s.AcquireCutoffVisible || s.ExpandSubfoldersVisible || s.SetBaseFolderVisible;
  return s;
}

int FollowLink(const TTreeCompare& tree, TPendingLink& link) {
  int row = -1;
  if (link.Side) {
    const TSide side = *link.Side;
    row = RowOfPair(tree, link.Pair);
    const TEntry* e = RowEntry(tree, row, side);
    // A null entry covers both a serial no longer shown and a side now absent. A pair that shows
    // another path is dropped too, and the search by path starts from -1.
    if (!e || RelativePath(e) != link.Path) {
      row = -1;
      for (int i = 0; i < tree.Display.Count() && row < 0; ++i) {
        e = RowEntry(tree, i, side);
        // The name test is a cheap filter: the full path is built just for rows whose name ends
        // the link's path.
        if (e && link.Path.ends_with(e->Name) && RelativePath(e) == link.Path) row = i;
      }
    }
  }
  link.Entry = row >= 0 ? RowEntry(tree, row, *link.Side) : nullptr;
  // Side and Path stay as they were, so a later call can find the file again by path, since serial
  // 0 matches no row.
  link.Pair = row >= 0 ? tree.Display.Row(row)->Serial : 0;
  return row;
}

int RowOfPair(const TTreeCompare& tree, uint64_t serial) {
  if (serial == 0) return -1;
  const std::vector<TEntryCompare*>& rows = tree.Display.Rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->Serial == serial) return static_cast<int>(i);
  return -1;
}

TEntryCompare* ShownPair(const TTreeCompare& tree, uint64_t serial) {
  const int row = RowOfPair(tree, serial);
  return row >= 0 ? tree.Display.Row(row) : nullptr;
}

std::vector<int> SelectNewerRows(const TTreeCompare& tree, bool rightNewer) {
  std::vector<int> out;
  for (int i = 0; i < tree.Display.Count(); ++i) {
    const TEntryCompare* p = tree.Display.Row(i);
    if (p->IsFolderPair() || !p->Left || !p->Right) continue;
    int c = tree.ComparePairTimes(p->Left, p->Right);
    // Equal times give 0, so such a pair is selected in neither direction.
    if (rightNewer ? c < 0 : c > 0) out.push_back(i);
  }
  return out;
}

std::vector<TFolderCompare*> ExpandSubfolderPairs(const TTreeCompare& tree,
                                                  const std::vector<int>& selected) {
  std::vector<TFolderCompare*> out;
  auto take = [&](int row) {
    if (row < 0 || row >= tree.Display.Count()) return;
    TEntryCompare* p = tree.Display.Row(row);
    if (p->IsFolderPair()) out.push_back(static_cast<TFolderCompare*>(p));
  };
  for (int r : selected) take(r);
  return out;
}

std::vector<std::string> RecentSessionCaptions(const TNameValueList& sessions) {
  std::vector<std::string> out;
  for (int i = 0; i < sessions.Count() && out.size() < 9; ++i) {
    std::string name = sessions.Name(i);
    if (name == kUntitledSession) continue;
    // The number comes from the captions made so far, so skipping the untitled session leaves no
    // gap: A, untitled, B gives "&1 A" and "&2 B".
    out.push_back("&" + std::to_string(out.size() + 1) + " " + name);
  }
  return out;
}

std::string RecentSessionName(const std::string& caption) {
  // In "&2 My work" the first blank is at index 2, so the name keeps its own blanks: "My work".
  size_t blank = caption.find(' ');
  return blank == std::string::npos ? std::string() : caption.substr(blank + 1);
}

int SessionFilterButton(int stored) { return stored >= 0 && stored <= 7 ? stored : 0; }

}  // namespace qv
