// Copying, deleting and renaming the rows of the folder window between the
// two sides, with their confirmations. Every question goes through the
// prompt interface; the window hands over the rows the user selected.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "folders/core/RowSelection.h"
#include "shell/core/Side.h"

namespace qv {

class TEntry;
class TFolder;
class TEntryCompare;
class TFolderCompare;
class TTreeCompare;

// One copy operation in one direction, from side `from` to the other.
// Its flags hold the answers that apply to the rest of the operation.
class TCopyOperation {
 public:
  TCopyOperation(TTreeCompare& tree, TSide from);

  // Copies the pair's source entry over its counterpart; rowRemoved is set
  // when the pair's row left the display list.
  void CopyPair(TEntryCompare* pair, bool& rowRemoved);
  // Makes the target-side folder of a folder pair exist, creating missing
  // folders up the tree; null after a failure.
  TFolder* EnsureTargetFolder(TFolderCompare* pair);
  // Copies everything in a source folder into `target`, a folder of the
  // target side (a tree's, or one the copy made below one); false when the
  // operation was stopped.
  bool CopyFolderContents(TFolder* folder, TFolder* target);

  bool StopOperation = false;
  bool CreateAllFolders = false;
  bool CopyReadOnlyAll = false;
  bool YesToAllCopy = false;
  bool NoToAllCopy = false;

 private:
  TEntry* Source(const TEntryCompare* pair) const;
  TEntry* Target(const TEntryCompare* pair) const;
  void SetTarget(TEntryCompare* pair, TEntry* entry) const;
  // Re-reads a target-side entry's time, size and attributes with the
  // target side's time-zone hours, as the listing reads them, so that it is
  // compared with a source entry like with like; false when it is gone.
  bool ReadTargetInfo(TEntry* entry) const;
  bool ShouldReplace(TEntry* source, TFolder* targetFolder);
  // A source folder the copy must not enter: a loop, one of the folders it
  // writes into, the source base or a folder above it, or a link to the
  // target base or anything inside it.
  bool MustNotEnter(const TFolder* folder);
  void CopyFileInFolder(TEntry* source, TFolder* targetFolder);

  TTreeCompare& tree_;
  TSide from_;
  // Device and inode of the folders a folder copy is writing into, outermost
  // first: a source folder among them is the copy itself and is not entered.
  std::vector<std::pair<uint64_t, uint64_t>> targets_;
  // Where the two bases really lie, read once per operation: the source
  // base with every folder above it, and the target base.
  bool basesRead_ = false;
  std::vector<std::pair<uint64_t, uint64_t>> sourceAncestry_;
  std::pair<uint64_t, uint64_t> targetBase_{0, 0};
  bool targetBaseKnown_ = false;
};

// The "Copy" command on the selected rows; true when at least one row was
// copied before anything stopped the operation.
bool CopySelection(TTreeCompare& tree, TRowSelection& selection, TSide from);

// The state of the "Confirm File Deletion" dialog: the two counts, the two
// check boxes and the texts that follow from them.
struct TDeleteConfirmState {
  TDeleteConfirmState(int leftCount, int rightCount);
  int LeftCount, RightCount;
  bool DeleteLeft, DeleteRight;  // pre-checked when only one side has items

  int Chosen() const;
  bool YesEnabled() const { return Chosen() > 0; }
  std::string PromptText() const;
  std::string LeftItemsText() const { return std::to_string(LeftCount) + " item(s)"; }
  std::string RightItemsText() const { return std::to_string(RightCount) + " item(s)"; }
};

// One delete operation and the answers that apply to the rest of it.
class TDeleteOperation {
 public:
  // Deletes one side of a pair (a folder with its contents); true when it
  // went.
  bool DeleteSide(TEntryCompare* pair, TSide side);
  // The folder and read-only warnings for one entry.
  bool ConfirmDeleteEntry(TEntry* entry);
  // Deletes everything in a folder and then the folder.
  bool DeleteFolderContents(TFolder* folder);

  bool StopOperation = false;
  bool DeleteAllFolders = false;
  bool DeleteAllReadOnly = false;

 private:
  bool RemoveFolder(TFolder* folder);
};

// The "Delete" command on the selected rows, on the sides the user picks.
void DeleteSelection(TTreeCompare& tree, TRowSelection& selection);

// The "Rename" command on one entry: asks for the new name, renames, and
// has the entry's folder read again. True when the entry was renamed.
bool RenameWithDialog(TTreeCompare& tree, TEntry* entry);

}  // namespace qv
