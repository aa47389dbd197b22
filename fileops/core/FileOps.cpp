#include "fileops/core/FileOps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "folders/core/EntryCompare.h"
#include "folders/core/FoldMech.h"
#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/FolderAt.h"
#include "platform/Paths.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"

namespace qv {

using platform::kAttrArchive;
using platform::kAttrReadOnly;

namespace {

// Scopes the window state of a long operation: progress window shown, main
// window disabled, list updates suspended; all undone however it ends.
class TLongOperation {
 public:
  TLongOperation(TTreeCompare& tree, const std::string& caption) : tree_(tree) {
    CancelRequested = false;
    Prompt().ProgressShow(caption);
    if (tree_.Display.Observer()) tree_.Display.Observer()->WindowEnabled(false);
    tree_.Display.BeginUpdate();
  }
  ~TLongOperation() {
    tree_.BuildTreeLines();
    tree_.Display.EndUpdate();
    if (tree_.Display.Observer()) tree_.Display.Observer()->WindowEnabled(true);
    Prompt().ProgressHide();
  }

 private:
  TTreeCompare& tree_;
  TListedFolders folders_;  // the folders the steps open, kept for the operation
};

bool IsOpenFolderPair(const TEntryCompare* pair) {
  return pair->IsFolderPair() && static_cast<const TFolderCompare*>(pair)->Expanded;
}

// The folder part of a path, with its separator.
std::string FolderPart(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// The name part of a path (the target's own letter case).
std::string NamePart(const std::string& path) { return path.substr(FolderPart(path).size()); }

// Gives a new entry to its folder, in its sorted place, so that the folder
// owns it; an entry of that name and kind already there is used instead.
TEntry* Adopt(std::unique_ptr<TEntry> entry) {
  auto& kids = entry->Parent->Children;
  for (auto& c : kids)
    if (c->IsFolder() == entry->IsFolder() && c->Name == entry->Name) return c.get();
  auto at = std::lower_bound(kids.begin(), kids.end(), entry, [](const auto& a, const auto& b) {
    return EntryOrder(a.get(), b.get()) < 0;
  });
  return kids.insert(at, std::move(entry))->get();
}

// Frees an entry its folder owns.
void Discard(TEntry* entry) {
  if (!entry->Parent) return;
  auto& kids = entry->Parent->Children;
  auto it = std::find_if(kids.begin(), kids.end(),
                         [entry](const std::unique_ptr<TEntry>& c) { return c.get() == entry; });
  if (it != kids.end()) kids.erase(it);
}

// Creates the folder `name` in `parent` (opened as listed) and gives `made`
// its identity, so the folders below it are reached through it as made; false
// after the message when it fails for any reason but being there already.
bool CreateFolderIn(const TFolder* parent, const std::string& name, TFolder* made) {
  if (parent->Mechanism->Store()) return parent->Mechanism->CreateFolder(name, made);
  platform::TFd dir = OpenListedFolder(parent);
  int err = dir ? 0 : errno;
  if (dir && !platform::MakeFolderAt(dir.get(), name) && errno != EEXIST) err = errno;
  if (err == 0) {
    // What is there now must be a folder, and not a link put in its place.
    platform::TFd self(platform::OpenFolderAt(dir.get(), name, false, nullptr));
    struct stat st;
    if (self && ::fstat(self.get(), &st) == 0) {
      made->SetIdentity(st.st_dev, st.st_ino);
      return true;
    }
    // A file in the way is there already, and no folder.
    err = errno == ENOTDIR ? EEXIST : errno;
  }
  ShowMessage(MsgKind::Information, "Error creating folder\rCode = " +
                                        std::to_string(ErrorCodeNumber(err)) + ChangedFolderText(err));
  return false;
}

// The name itself is a symbolic link: a copy replaces the link, so the
// permissions of what it points to are none of the copy's business.
bool IsLinkOnDisk(const std::string& path) { return platform::IsSymbolicLink(path); }

// The name an entry's copy takes in the target folder: its partner's where
// a pair differs in case only.
std::string TargetName(const TEntry* entry) {
  std::string name = NamePart(CounterpartPath(entry));
  return name.empty() ? entry->Name.str() : name;
}

// The two bases are one folder: the same string, or another spelling of it
// (a trailing separator, a link) as the listing of both found.
bool SameBaseFolder(const TTreeCompare& tree) {
  if (tree.LeftBase() == tree.RightBase()) return true;
  const TFolder* l = tree.LeftFolder();
  const TFolder* r = tree.RightFolder();
  return l->HasIdentity && r->HasIdentity && l->Device == r->Device && l->Inode == r->Inode;
}

}  // namespace

TCopyOperation::TCopyOperation(TTreeCompare& tree, TSide from) : tree_(tree), from_(from) {}

TEntry* TCopyOperation::Source(const TEntryCompare* pair) const { return pair->Entry(from_); }

TEntry* TCopyOperation::Target(const TEntryCompare* pair) const { return pair->Entry(Other(from_)); }

void TCopyOperation::SetTarget(TEntryCompare* pair, TEntry* entry) const {
  pair->Entry(Other(from_)) = entry;
}

TFolder* TCopyOperation::EnsureTargetFolder(TFolderCompare* pair) {
  TEntry* source = Source(pair);
  if (!source || !source->IsFolder() || !pair->Parent) return nullptr;
  auto* up = static_cast<TFolder*>(Target(pair->Parent));
  if (!up) up = EnsureTargetFolder(pair->Parent);
  if (!up) return nullptr;
  auto made = std::make_unique<TFolder>(up, NamePart(CounterpartPath(source)));
  if (!CreateFolderIn(up, made->Name.str(), made.get())) return nullptr;
  up->Mechanism->ReadInfo(made.get());
  auto* folder = static_cast<TFolder*>(Adopt(std::move(made)));
  SetTarget(pair, folder);
  pair->Status = TPairStatus::Match;  // both sides are there now; folders never differ
  tree_.Display.InvalidateRow(pair->DisplayIndex);
  return folder;
}

bool TCopyOperation::MustNotEnter(const TFolder* folder) {
  if (LeadsUpTree(folder)) return true;
  if (!folder->HasIdentity) return false;
  const std::pair<uint64_t, uint64_t> id(folder->Device, folder->Inode);
  if (std::find(targets_.begin(), targets_.end(), id) != targets_.end()) return true;
  if (!basesRead_) {
    basesRead_ = true;
    sourceAncestry_ = platform::FolderAncestry(tree_.Base(from_));
    auto target = platform::FolderAncestry(tree_.Base(Other(from_)));
    targetBaseKnown_ = !target.empty();
    if (targetBaseKnown_) targetBase_ = target.front();
  }
  // A folder holding the source base would copy the tree into itself.
  if (std::find(sourceAncestry_.begin(), sourceAncestry_.end(), id) != sourceAncestry_.end())
    return true;
  // A folder of the source tree itself may hold the target base (a right
  // base inside the left one); the copy then skips only the folders it
  // writes into, above. A link into the target base is not followed at all.
  if (!targetBaseKnown_ || !folder->Link) return false;
  if (id == targetBase_) return true;
  const auto up = platform::FolderAncestry(FullPath(folder));
  return std::find(up.begin(), up.end(), targetBase_) != up.end();
}

void TCopyOperation::CopyPair(TEntryCompare* pair, bool& rowRemoved) {
  rowRemoved = false;
  TEntry* s = Source(pair);
  if (!s) return;
  if (s->IsFolder() && MustNotEnter(static_cast<TFolder*>(s))) return;
  TEntry* d = Target(pair);
  auto* tf = static_cast<TFolder*>(Target(pair->Parent));
  const std::string sourcePath = FullPath(s);
  const std::string targetPath = CounterpartPath(s);

  if (!tf) {
    Answer a = Answer::Yes;
    if (!CreateAllFolders)
      a = ShowMessage(MsgKind::Confirmation, "Create folder?\r" + FolderPart(targetPath),
                      MsgButtons::YesNoCancelAll);
    if (a == Answer::All) {
      CreateAllFolders = true;
      a = Answer::Yes;
    }
    if (a == Answer::Cancel) StopOperation = true;
    if (a != Answer::Yes) return;
    tf = EnsureTargetFolder(pair->Parent);
    if (!tf) return;
  }

  if (s->IsFolder()) {
    if (!d) {
      // A target folder that could not be made is not attached to the pair.
      auto made = std::make_unique<TFolder>(tf, NamePart(targetPath));
      if (!CreateFolderIn(tf, made->Name.str(), made.get())) {
        StopOperation = true;
        return;
      }
      d = Adopt(std::move(made));
      SetTarget(pair, d);
    }
    if (!CopyFolderContents(static_cast<TFolder*>(s), static_cast<TFolder*>(d))) StopOperation = true;
    pair->Status = TPairStatus::Match;
    tree_.Display.InvalidateRow(pair->DisplayIndex);
    return;
  }

  Prompt().ProgressItem(RelativePath(s));
  s->Parent->Mechanism->ReadAttributes(s);
  const bool sourceReadOnly = s->Attributes & kAttrReadOnly;

  // A target that exists on disk but not in the tree is only attached to
  // the pair once it has been copied over.
  std::unique_ptr<TEntry> found;
  TEntry* existing = d;
  bool targetReadOnly = false;
  const bool targetExists = tf->Mechanism->Exists(targetPath);
  if (targetExists) {
    if (!existing) {
      found = std::make_unique<TEntry>(tf, s->Name);
      existing = found.get();
    }
    // One not in the tree yet is read as the listing would have read it, so
    // that a newer one is asked about as in a folder copy.
    if (found) ReadTargetInfo(existing);
    else existing->Parent->Mechanism->ReadAttributes(existing);
    targetReadOnly = existing->Attributes & kAttrReadOnly;
  }

  Answer answer = Answer::Yes;
  if (targetReadOnly && !CopyReadOnlyAll) {
    answer = ShowMessage(MsgKind::Warning, "Target file is ReadOnly\r" + targetPath + "\r\rCopy anyway?",
                         MsgButtons::YesNoCancelAll);
    if (answer == Answer::All) {
      CopyReadOnlyAll = true;
      answer = Answer::Yes;
    }
  }
  // Times as the time criterion sees them: a remote keeps whole seconds.
  auto targetNewer = [&] {
    const auto [sourceTime, targetTime] = ComparableTimes(s, existing);
    return tree_.CompareTimes(sourceTime, targetTime) < 0;
  };
  if (answer == Answer::Yes && existing && !YesToAllCopy && targetNewer()) {
    if (NoToAllCopy) {
      answer = Answer::No;
    } else {
      answer = Prompt().CopyWarning(targetPath, FormatFileTime(existing->Time), sourcePath,
                                    FormatFileTime(s->Time));
      if (answer == Answer::All) {
        YesToAllCopy = true;
        answer = Answer::Yes;
      } else if (answer == Answer::NoToAll) {
        NoToAllCopy = true;
        answer = Answer::No;
      }
    }
  }
  if (answer == Answer::Yes) {
    if (targetExists && MakeBackups) {
      if (!tf->Mechanism->MakeBackup(targetPath)) answer = Answer::Cancel;
    } else if (targetReadOnly && !IsLinkOnDisk(targetPath)) {
      existing->Attributes = kAttrArchive;
      if (!existing->Parent->Mechanism->WriteAttributes(existing)) answer = Answer::Cancel;
    }
  }
  if (answer == Answer::Cancel) StopOperation = true;
  if (answer != Answer::Yes) return;

  if (!s->Parent->Mechanism->CopyEntry(s, tf->Mechanism.get())) {
    StopOperation = true;
    return;
  }
  if (!d) {
    d = Adopt(found ? std::move(found) : std::make_unique<TEntry>(tf, s->Name));
    SetTarget(pair, d);
  }
  if (sourceReadOnly) {
    d->Attributes = kAttrReadOnly | kAttrArchive;
    d->Parent->Mechanism->WriteAttributes(d);
  }
  ReadTargetInfo(d);
  pair->Status = tree_.Differs(pair->Left, pair->Right) ? TPairStatus::Mismatch : TPairStatus::Match;

  if (tree_.IsVisible(pair)) {
    tree_.Display.InvalidateRow(pair->DisplayIndex);
  } else if (pair->DisplayIndex >= 0) {
    tree_.Display.Erase(pair->DisplayIndex, 1);
    pair->DisplayIndex = -1;
    auto& kids = pair->Parent->Children;
    size_t index = 0;
    while (index < kids.size() && kids[index].get() != pair) ++index;
    tree_.ShiftRows(pair->Parent, index + 1, -1);
    rowRemoved = true;
  }
}

bool TCopyOperation::ReadTargetInfo(TEntry* entry) const {
  try {
    tree_.ReadAdjustedInfo(entry, Other(from_));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool TCopyOperation::ShouldReplace(TEntry* source, TFolder* targetFolder) {
  const std::string targetPath = AddBackslash(FullPath(targetFolder)) + TargetName(source);
  if (YesToAllCopy || !targetFolder->Mechanism->Exists(targetPath)) return true;
  TEntry target(targetFolder, NamePart(targetPath));
  // A target that cannot be read is not known to be older: keep it.
  if (!ReadTargetInfo(&target)) return false;
  const auto [sourceTime, targetTime] = ComparableTimes(source, &target);
  if (tree_.CompareTimes(sourceTime, targetTime) >= 0) return true;
  if (NoToAllCopy) return false;
  Answer a = Prompt().CopyWarning(targetPath, FormatFileTime(target.Time), FullPath(source),
                                  FormatFileTime(source->Time));
  switch (a) {
    case Answer::All: YesToAllCopy = true; return true;
    case Answer::Yes: return true;
    case Answer::NoToAll: NoToAllCopy = true; return false;
    case Answer::No: return false;
    default: StopOperation = true; return false;
  }
}

void TCopyOperation::CopyFileInFolder(TEntry* source, TFolder* targetFolder) {
  if (!ShouldReplace(source, targetFolder) || StopOperation) return;
  const std::string targetPath = AddBackslash(FullPath(targetFolder)) + TargetName(source);
  if (targetFolder->Mechanism->Exists(targetPath)) {
    TEntry target(targetFolder, NamePart(targetPath));
    targetFolder->Mechanism->ReadAttributes(&target);
    if (MakeBackups) {
      if (!targetFolder->Mechanism->MakeBackup(targetPath)) StopOperation = true;
    } else if ((target.Attributes & kAttrReadOnly) && !IsLinkOnDisk(targetPath)) {
      target.Attributes &= ~kAttrReadOnly;
      if (!targetFolder->Mechanism->WriteAttributes(&target)) StopOperation = true;
    }
  }
  if (!StopOperation && !source->Parent->Mechanism->CopyEntry(source, targetFolder->Mechanism.get()))
    StopOperation = true;
}

bool TCopyOperation::CopyFolderContents(TFolder* folder, TFolder* target) {
  // The folder written into is the one made or listed: a link put in its
  // place since is not followed. A side off the disk has no links.
  platform::TFd opened;
  if (!target->Mechanism->Store()) opened = OpenListedFolder(target);
  if (!opened && !target->Mechanism->Store()) {
    const int err = errno;
    ShowMessage(MsgKind::Error, "Could not copy " + FullPath(folder) + "\r to " + FullPath(target) +
                                    "\r\rError Code = " + std::to_string(ErrorCodeNumber(err)) +
                                    ChangedFolderText(err));
    return false;
  }
  struct stat st;
  const bool known = opened && ::fstat(opened.get(), &st) == 0;
  opened.reset();
  if (known) targets_.emplace_back(st.st_dev, st.st_ino);
  struct Pop {
    std::vector<std::pair<uint64_t, uint64_t>>& v;
    bool known;
    ~Pop() {
      if (known) v.pop_back();
    }
  } pop{targets_, known};
  return folder->Mechanism->Enumerate(
      false, nullptr, [&](TFolder*, std::unique_ptr<TEntry> e, bool, bool& stop) {
        Prompt().ProcessMessages();
        if (CancelRequested) {
          StopOperation = true;
        } else {
          Prompt().ProgressItem(RelativePath(e.get()));
          if (e->IsFolder()) {
            auto* sub = static_cast<TFolder*>(e.get());
            if (!MustNotEnter(sub)) {
              TFolder into(target, TargetName(sub));
              if (!CreateFolderIn(target, into.Name.str(), &into) || !CopyFolderContents(sub, &into))
                StopOperation = true;
            }
          } else {
            CopyFileInFolder(e.get(), target);
          }
        }
        if (StopOperation) stop = true;
      });
}

bool CopySelection(TTreeCompare& tree, TRowSelection& selection, TSide from) {
  const std::string& left = tree.LeftBase();
  const std::string& right = tree.RightBase();
  if (left.empty() || right.empty()) return false;
  if (SameBaseFolder(tree)) {
    ShowWarning("Can't copy to same folder");
    return false;
  }
  // A snapshot is never written and holds no contents to copy from.
  if (std::string refusal = SideCopyRefusal(tree, from); !refusal.empty()) {
    ShowMessage(MsgKind::Error, refusal);
    return false;
  }
  auto copyable = [&](const TEntryCompare* pair) {
    return pair->Entry(from) && !IsOpenFolderPair(pair);
  };
  int n = 0;
  for (int row : selection.Rows())
    if (row >= 0 && row < tree.Display.Count() && copyable(tree.Display.Row(row))) ++n;
  if (n == 0) {
    ShowWarning("No files selected");
    return false;
  }
  if (ConfirmCopy && ShowMessage(MsgKind::Confirmation,
                                 "Copy " + std::to_string(n) + " items(s)\r\rfrom " + tree.Base(from) +
                                     "\rto " + tree.Base(Other(from)),
                                 MsgButtons::OKCancel) != Answer::OK)
    return false;

  TCopyOperation op(tree, from);
  TLongOperation scope(tree, "Copying...");
  bool copied = false;
  for (int i = 0; i < tree.Display.Count();) {
    bool removed = false;
    if (selection.IsSelected(i)) {
      Prompt().ProcessMessages();
      if (CancelRequested) break;
      TEntryCompare* pair = tree.Display.Row(i);
      if (copyable(pair)) {
        op.CopyPair(pair, removed);
        if (op.StopOperation) {
          if (removed) selection.RowRemoved(i);
          break;
        }
        copied = true;
      }
    }
    if (removed) selection.RowRemoved(i);
    else ++i;
  }
  return copied;
}

// ---------------------------------------------------------------- delete

TDeleteConfirmState::TDeleteConfirmState(int leftCount, int rightCount)
    : LeftCount(leftCount),
      RightCount(rightCount),
      DeleteLeft(leftCount > 0 && rightCount == 0),
      DeleteRight(rightCount > 0 && leftCount == 0) {}

int TDeleteConfirmState::Chosen() const {
  return (DeleteLeft ? LeftCount : 0) + (DeleteRight ? RightCount : 0);
}

std::string TDeleteConfirmState::PromptText() const {
  int n = Chosen();
  if (n > 0) return "Are you sure you want to delete these " + std::to_string(n) + " items?";
  return "Select side to delete items from";
}

bool TDeleteOperation::ConfirmDeleteEntry(TEntry* entry) {
  Prompt().ProcessMessages();
  if (CancelRequested) {
    StopOperation = true;
    return false;
  }
  const std::string path = FullPath(entry);
  Prompt().ProgressItem(path);
  if (entry->IsFolder() && !DeleteAllFolders) {
    Answer a = Prompt().DeleteWarning("Confirm Delete Folder", path,
                                      "and ALL ITS CONTENTS will be removed.\r\rAre you sure?");
    if (a == Answer::All) {
      DeleteAllFolders = true;
      a = Answer::Yes;
    }
    if (a == Answer::Cancel) StopOperation = true;
    if (a != Answer::Yes) return false;
  }
  if (entry->Parent) entry->Parent->Mechanism->ReadAttributes(entry);
  if (!(entry->Attributes & kAttrReadOnly) || DeleteAllReadOnly) return true;
  Answer a = Prompt().DeleteWarning("Confirm Delete Readonly", path, "is READONLY.\r\rDelete anyway?");
  if (a == Answer::All) {
    DeleteAllReadOnly = true;
    return true;
  }
  if (a == Answer::Cancel) StopOperation = true;
  return a == Answer::Yes;
}

bool TDeleteOperation::RemoveFolder(TFolder* folder) {
  // A link to a folder goes by itself; what it points to is not touched.
  if (folder->Link) return folder->Mechanism->RemoveFolder();
  return DeleteFolderContents(folder);
}

bool TDeleteOperation::DeleteFolderContents(TFolder* folder) {
  // A folder no longer the one listed is not even listed: what its name
  // leads to now is someone else's. A side off the disk has no links.
  if (!folder->Mechanism->Store() && !OpenListedFolder(folder)) {
    const int err = errno;
    ShowMessage(MsgKind::Warning, "Cannot remove folder " + FullPath(folder) + ChangedFolderText(err));
    return false;
  }
  bool complete = folder->Mechanism->Enumerate(
      false, nullptr, [&](TFolder*, std::unique_ptr<TEntry> e, bool, bool& stop) {
        if (e->IsFolder()) {
          if (!RemoveFolder(static_cast<TFolder*>(e.get()))) StopOperation = true;
        } else if (ConfirmDeleteEntry(e.get()) && !folder->Mechanism->DeleteEntry(e.get())) {
          StopOperation = true;
        }
        if (StopOperation) stop = true;
      });
  return complete && folder->Mechanism->RemoveFolder();
}

bool TDeleteOperation::DeleteSide(TEntryCompare* pair, TSide side) {
  TEntry*& slot = pair->Entry(side);
  TEntry* e = slot;
  if (!e || !e->Parent || !ConfirmDeleteEntry(e)) return false;
  bool ok =
      e->IsFolder() ? RemoveFolder(static_cast<TFolder*>(e)) : e->Parent->Mechanism->DeleteEntry(e);
  if (!ok) {
    // A folder left part way stops the operation; a file only keeps its side.
    if (e->IsFolder()) StopOperation = true;
    return false;
  }
  slot = nullptr;
  Discard(e);
  pair->Status = OnlyOn(Other(side));
  return true;
}

void DeleteSelection(TTreeCompare& tree, TRowSelection& selection) {
  int leftCount = 0, rightCount = 0;
  for (int row : selection.Rows()) {
    if (row < 0 || row >= tree.Display.Count()) continue;
    const TEntryCompare* pair = tree.Display.Row(row);
    if (IsOpenFolderPair(pair)) continue;
    if (pair->Left) ++leftCount;
    if (pair->Right) ++rightCount;
  }
  // Nothing is offered on a snapshot or another read-only side: it is never
  // changed.
  for (TSide side : kSides) {
    int& count = side == TSide::Left ? leftCount : rightCount;
    if (count == 0 || SideChangeable(tree, side)) continue;
    if ((side == TSide::Left ? rightCount : leftCount) == 0 || !SideChangeable(tree, Other(side))) {
      ShowMessage(MsgKind::Error, SideRefusal("delete", tree.Folder(side)));
      return;
    }
    count = 0;
  }
  TDeleteConfirmState dialog(leftCount, rightCount);
  if (Prompt().DeleteConfirm(leftCount, rightCount, dialog.DeleteLeft, dialog.DeleteRight) !=
          Answer::Yes ||
      !dialog.YesEnabled())
    return;

  TDeleteOperation op;
  TLongOperation scope(tree, "Deleting...");
  const bool sameBase = SameBaseFolder(tree);
  for (int i = 0; i < tree.Display.Count() && !op.StopOperation;) {
    if (!selection.IsSelected(i)) {
      ++i;
      continue;
    }
    TEntryCompare* pair = tree.Display.Row(i);
    if (IsOpenFolderPair(pair)) {
      selection.Select(i, false);
      tree.Display.InvalidateRow(i);
      ++i;
      continue;
    }
    int remaining = 0;
    for (TSide side : kSides) {
      if (side == TSide::Right && sameBase) break;  // the right side is the left one
      if (!pair->Entry(side)) continue;
      ++remaining;
      bool chosen =
          (side == TSide::Left ? dialog.DeleteLeft : dialog.DeleteRight) && SideChangeable(tree, side);
      if (!op.StopOperation && chosen && op.DeleteSide(pair, side)) --remaining;
    }
    if (remaining == 0) {
      selection.RowRemoved(i);
      tree.RemovePair(pair);
      continue;
    }
    if (!op.StopOperation) {
      selection.Select(i, false);
      tree.Display.InvalidateRow(i);
    }
    ++i;
  }
}

namespace {

// The folder pair that holds `folder` on `side`, among the open pairs.
TFolderCompare* FolderPairOf(TFolderCompare* p, const TEntry* folder, TSide side) {
  for (auto& c : p->Children) {
    if (!c->IsFolderPair()) continue;
    auto* fc = static_cast<TFolderCompare*>(c.get());
    if (fc->Entry(side) == folder) return fc;
    if (fc->Expanded)
      if (TFolderCompare* found = FolderPairOf(fc, folder, side)) return found;
  }
  return nullptr;
}

// A refresh keeps folder pairs as they are, so a renamed folder is paired
// here: it leaves the partner of its old name and joins a folder of the
// other side that has its new name.
void RepairRenamedFolder(TTreeCompare& tree, TFolder* folder, const std::string& oldName) {
  if (platform::CompareNoCase(oldName, folder->Name) == 0) return;  // the same pairing
  const TSide side = Side(folder);
  TFolderCompare* pair = FolderPairOf(tree.Root.get(), folder, side);
  if (!pair || !pair->Parent) return;
  TFolderCompare* parent = pair->Parent;
  auto other = [side](const TEntryCompare* p) { return p->Entry(Other(side)); };
  if (pair->Expanded) tree.CollapsePair(pair);  // its children were of both sides
  if (TEntry* partner = other(pair)) {
    auto rest = std::make_unique<TFolderCompare>(parent);
    rest->Depth = pair->Depth;
    rest->Entry(Other(side)) = partner;
    rest->Status = OnlyOn(Other(side));
    pair->Entry(Other(side)) = nullptr;
    pair->Status = OnlyOn(side);
    parent->Children.push_back(std::move(rest));
  }
  // The other side's folder of the new name, by the pairing rule of names
  // that differ in case only.
  TFolderCompare* match = nullptr;
  int sameSide = 0, candidates = 0;
  for (auto& c : parent->Children) {
    if (!c->IsFolderPair() || c.get() == pair) continue;
    TEntry* mine = c->Entry(side);
    TEntry* theirs = other(c.get());
    if (mine && platform::CompareNoCase(mine->Name, folder->Name) == 0) ++sameSide;
    if (!mine && theirs && platform::CompareNoCase(theirs->Name, folder->Name) == 0) {
      ++candidates;
      if (!match || theirs->Name == folder->Name) match = static_cast<TFolderCompare*>(c.get());
    }
  }
  if (match && (sameSide > 0 || candidates > 1) && other(match)->Name != folder->Name) match = nullptr;
  if (match) {
    pair->Entry(Other(side)) = other(match);
    pair->Status = TPairStatus::Match;
    if (match->Expanded) tree.CollapsePair(match);
    tree.RemovePair(match);
  }
  std::stable_sort(parent->Children.begin(), parent->Children.end(),
                   [&tree](const auto& a, const auto& b) { return PairOrder(tree, a.get(), b.get()); });
}

}  // namespace

bool RenameWithDialog(TTreeCompare& tree, TEntry* entry) {
  if (!entry || !entry->Parent) return false;
  if (std::string refusal = SideRefusal("rename", entry); !refusal.empty()) {
    ShowMessage(MsgKind::Error, refusal);
    return false;
  }
  std::string newName;
  if (!Prompt().RenameDialog(entry->Name.str(), newName)) return false;
  TListedFolders folders;
  const std::string oldName = entry->Name.str();
  if (!entry->Parent->Mechanism->RenameEntry(entry, newName)) return false;
  if (entry->IsFolder()) RepairRenamedFolder(tree, static_cast<TFolder*>(entry), oldName);
  entry->Parent->RereadPending = true;
  tree.RefreshDisplay();
  return true;
}

}  // namespace qv
