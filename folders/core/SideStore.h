// Sides that are not a folder on this machine's disk: an archive, a git
// revision, a remote. Each kind's folders carry a mechanism that points at
// the side's store; the rules that differ by kind (what may change, whether
// times count, how contents are compared, how a file reaches the viewer or a
// folder) ask the store and the mechanism here, in one place.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folders/core/FoldMech.h"
#include "folders/core/QuickCompare.h"
#include "shell/core/Side.h"

namespace qv {

class TTreeCompare;

// What one side is, besides its folders.
class TSideStore {
 public:
  virtual ~TSideStore() = default;
  virtual TSideKind Kind() const = 0;
  // The place as the user named it: the archive's path, REPO@REV,
  // REMOTE:PATH.
  virtual const std::string& Place() const = 0;
  // What messages call the side: "the archive FILE", "the revision REV of
  // REPO", "the remote REMOTE:PATH".
  virtual std::string Describe() const = 0;
  // What the folder window's header shows for `shown`, a place on it.
  virtual std::string Caption(const std::string& shown) const = 0;
  // Nothing on a read-only side is ever changed: copies to it, deletes and
  // renames on it are refused before anything is asked.
  virtual bool ReadOnly() const { return true; }
  // A side that keeps no file times (a revision) shows some time, but the
  // time criterion counts its files' times as equal to any other's.
  virtual bool KeepsTimes() const { return true; }
  // The step, in file time units, the side keeps times to (a service may
  // keep whole seconds): a time on the other side is compared cut to it.
  virtual int64_t TimeGrain() const { return 1; }
};

// The folders of a read-only side (an archive, a revision): every change
// refused with its message, a file copied out into a folder on disk or handed
// to a side that takes files, and opened from a private copy.
class TReadOnlyMechanism : public TFolderMechanism {
 public:
  using TFolderMechanism::TFolderMechanism;
  bool Exists(const std::string&) override { return false; }
  bool WriteAttributes(TEntry* entry) override { return Refuse("change the attributes of", entry); }
  bool ShiftTime(TEntry* entry, int) override { return Refuse("change the time of", entry); }
  bool MakeBackup(const std::string& path) override;
  // Folders are made on the target by the copy and filled file by file.
  bool CopyEntry(TEntry* entry, TFolderMechanism* target) override;
  bool DeleteEntry(TEntry* entry) override { return Refuse("delete", entry); }
  bool RenameEntry(TEntry* entry, const std::string&) override { return Refuse("rename", entry); }
  bool RemoveFolder() override;
  // Opens a private copy with the desktop's application.
  bool OpenEntry(TEntry* entry) override;

 protected:
  // Says why `what` cannot be done to `entry`; always false.
  bool Refuse(const std::string& what, const TEntry* entry) const;
};

// Hands out bytes held in memory.
class TBytesReader : public TContentsReader {
 public:
  explicit TBytesReader(std::string bytes) : bytes_(std::move(bytes)) {}
  long Read(char* buffer, size_t size) override;

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// The store of the side an entry is on; null for a folder on disk or a
// snapshot (whose rules are in SnapshotSide.h).
TSideStore* StoreOf(const TEntry* e);
TSideStore* StoreOfSide(const TTreeCompare& tree, TSide side);

// Whether the time criterion may compare the two entries' times.
bool TimesComparable(const TEntry* l, const TEntry* r);
// The two entries' times as the time criterion compares them: cut to the
// coarser step the two sides keep.
std::pair<int64_t, int64_t> ComparableTimes(const TEntry* l, const TEntry* r);

// The message that refuses `what` ("delete", "rename") on an entry of a
// read-only side or a snapshot; empty where it may be done.
std::string SideRefusal(const std::string& what, const TEntry* entry);
// The message that refuses a copy from side `from` of `tree`: to a
// read-only side or a snapshot, or from a snapshot; empty otherwise.
std::string SideCopyRefusal(const TTreeCompare& tree, TSide from);
// Whether anything on `side` of `tree` may be changed.
bool SideChangeable(const TTreeCompare& tree, TSide side);

// The contents criterion for a pair where a side is not a folder on disk:
// 1 differ, 0 same, -1 when both are folders on disk (compare the files),
// -2 when one could not be read (the user was told; counts as no
// difference). Hashes both sides know decide first (one repository's object
// ids, a service's own hashes), then a hash one side knows and the other can
// work out by reading, and only then are both read and compared.
int SideContentsDiffer(const TEntry* l, const TEntry* r);

// The contents criterion for a pair that has a side off the disk or a
// snapshot, as the folder window and quick compare ask it: false when both
// files are on disk (the caller compares them). A text-based quick compare
// of files off the disk reads local copies of them.
bool CompareOffDisk(const TEntry* l, const TEntry* r, const TFolderCompareRules& criteria,
                    const TRulesObject& rules, TContentsAnswer& answer);

// Compares two readers' bytes to the end: 0 same, 1 differ, -1 when one
// failed (`error` says which and why).
int CompareReaders(TContentsReader& a, TContentsReader& b, std::string& error);

// A file of a side that is not on disk, written out for the viewer or an
// application into a private folder of this run (removed at exit), read-only;
// the path, or empty with the reason. A file on disk is its own path.
std::string LocalCopyOf(const TEntry* e, std::string& error);

// Writes `source` (a file of any side) into the folder `target` lists on
// disk under its counterpart's name, through the replace routine: streamed
// from its side, with its time and the permission bits its attributes give.
// False after its message.
bool CopyIntoFolder(TEntry* source, TFolderMechanism* target);

}  // namespace qv
