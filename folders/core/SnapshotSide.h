// A snapshot file as one side of a comparison: the file read back and checked
// once, held as one block of names and fixed-size records, and the folder
// mechanism that lists it as if it were the tree it was taken of. Nothing on
// such a side can be changed, and it holds no contents: only each file's
// stored checksum.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folders/core/FoldMech.h"
#include "shell/core/Side.h"

namespace qv {

class TTreeCompare;

class TSnapshotImage {
 public:
  // One folder or file, in the file's order (a folder before everything
  // below it). The folder records' ends are not kept: `end` says where a
  // record's subtree stops.
  struct TRecord {
    uint32_t nameOff;
    uint16_t nameLen;
    uint8_t isFolder;
    uint8_t unused;
    uint32_t end;   // index past the last record below this one
    uint32_t size;  // the stored low 32 bits
    uint32_t attributes;
    uint32_t checksum;
    int64_t time;  // local file time as stored
  };

  // Reads and checks `bytes`. A file that is not a well-formed snapshot is
  // refused as a whole: false with `error` naming `path` and the offset.
  static std::shared_ptr<const TSnapshotImage> Parse(std::string_view bytes, const std::string& path,
                                                     std::string& error);
  // Reads the file at `path` and parses it; null with `error` when it cannot.
  static std::shared_ptr<const TSnapshotImage> Load(const std::string& path, std::string& error);

  const std::string& Path() const { return path_; }
  // When the file was written (its modification time, local file time).
  int64_t WrittenAt() const { return writtenAt_; }
  size_t Count() const { return records_.size(); }
  const TRecord& Record(uint32_t i) const { return records_[i]; }
  std::string_view Name(uint32_t i) const {
    return std::string_view(names_).substr(records_[i].nameOff, records_[i].nameLen);
  }
  // The record of a child of folder record `folder` by kind and exact name;
  // Count() when there is none.
  uint32_t Child(uint32_t folder, std::string_view name, bool isFolder) const;
  // The same for a file, found by halves among the folder's files (they
  // stand together after its folders, in name order).
  uint32_t FileChild(uint32_t folder, std::string_view name) const;
  // Whether the file carries strong digests (written by this version), and
  // the digest of file record `i`: null when it has none.
  bool HasDigests() const { return !digests_.empty(); }
  const TDigest* Digest(uint32_t i) const {
    return i < hasDigest_.size() && hasDigest_[i] ? &digests_[i] : nullptr;
  }
  size_t MemoryBytes() const {
    return names_.capacity() + records_.capacity() * sizeof(TRecord) +
           digests_.capacity() * sizeof(TDigest) + hasDigest_.capacity();
  }

 private:
  std::string path_;
  int64_t writtenAt_ = 0;
  std::string names_;
  std::vector<TRecord> records_;
  // By record index, when the file has digests.
  std::vector<TDigest> digests_;
  std::vector<uint8_t> hasDigest_;
};

// Whether the file at `path` is meant as a snapshot: a regular file whose
// first record is a folder start. The name is not looked at.
bool LooksLikeSnapshot(const std::string& path);

class TSnapshotMechanism : public TFolderMechanism {
 public:
  TSnapshotMechanism(TFolder* folder, std::shared_ptr<const TSnapshotImage> image, uint32_t record)
      : TFolderMechanism(folder), image_(std::move(image)), record_(record) {}

  const TSnapshotImage& Image() const { return *image_; }

  bool Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                 const TEnumVisitor& visitor) override;
  void ReadAttributes(TEntry* entry) override;
  void ReadInfo(TEntry* entry) override;
  bool Exists(const std::string& path) override { return false; }
  // Everything that would change the side, or needs its contents, is
  // refused with a message.
  bool WriteAttributes(TEntry* entry) override;
  bool ShiftTime(TEntry* entry, int hours) override;
  bool MakeBackup(const std::string& path) override;
  bool CopyEntry(TEntry* entry, TFolderMechanism* target) override;
  bool DeleteEntry(TEntry* entry) override;
  bool RenameEntry(TEntry* entry, const std::string& newName) override;
  bool RemoveFolder() override;
  bool OpenEntry(TEntry* entry) override;
  // The stored checksum; 0xFFFFFFFF when the file could not be read then.
  uint32_t EntryChecksum(TEntry* entry) override;
  // With the stored digest, when the snapshot has one for the file.
  uint32_t EntryChecksumAndDigest(TEntry* entry, std::optional<TDigest>& digest) override;

 private:
  void Refuse(const std::string& what, const TEntry* entry) const;
  std::shared_ptr<const TSnapshotImage> image_;
  uint32_t record_;
};

// The snapshot a side of `tree` shows, or null for a folder side.
const TSnapshotImage* SnapshotOfSide(const TTreeCompare& tree, TSide side);
// The snapshot an entry lies in, or null for an entry of a real folder.
const TSnapshotImage* SnapshotOf(const TEntry* e);
// Makes `side` of `tree` show `image` from its folder record `record` (0 is
// the tree the snapshot was taken of); call after SetBases.
void UseSnapshotSide(TTreeCompare& tree, TSide side, std::shared_ptr<const TSnapshotImage> image,
                     uint32_t record = 0);

// A snapshot side's base is the file's path, or a folder inside it named as
// its entries are: the file's path, "/" and the names below. The file part
// of such a place: the place itself or its nearest ancestor that is not a
// folder on disk; empty when there is none.
std::string SnapshotFileOf(const std::string& place);
// Reads the snapshot `place` names and finds the folder in it; null with
// the reason when the file cannot be read or holds no such folder.
std::shared_ptr<const TSnapshotImage> LoadSnapshotPlace(const std::string& place, uint32_t& record,
                                                        std::string& error);

// Reads the snapshot place at the side's base path as that side. When it cannot be
// read, the side lists nothing (and is still never changed): false with the
// reason in `error`.
bool OpenSnapshotSide(TTreeCompare& tree, TSide side, std::string& error);
// What a header shows for a place in a snapshot: the path and when the
// snapshot was written.
std::string SnapshotCaption(const TSnapshotImage& image, const std::string& shown);

// The message that refuses `what` ("delete", "rename") on an entry in a
// snapshot; empty when the entry is on a real folder.
std::string SnapshotRefusal(const std::string& what, const TEntry* entry);
// The message that refuses a copy from side `from` of `tree` when either
// side is a snapshot; empty when both are folders.
std::string SnapshotCopyRefusal(const TTreeCompare& tree, TSide from);
// The message that refuses opening a file pair in the viewer when a side is
// in a snapshot; empty when both are real files.
std::string SnapshotViewRefusal(const TEntry* left, const TEntry* right);

// The message that refuses writing a snapshot over the file a side of
// `tree` shows (only what was read would be written); empty otherwise.
std::string SnapshotOverwriteRefusal(const TTreeCompare& tree, const std::string& path);

// Whether the contents criterion of `tree` relies on the weak checksum on
// side `side`: the side is a snapshot without strong digests (one written
// before they were) and contents are compared.
bool ReliesOnWeakChecksum(const TTreeCompare& tree, TSide side);
// What says so on standard error, naming the snapshot file; and the shorter
// words the folder window's status bar adds to that side's text.
std::string WeakChecksumNotice(const TSnapshotImage& image);
extern const char* const kWeakChecksumStatus;

// Sizes as compared when either side is a snapshot: a snapshot keeps only
// the low 32 bits, so a live size is cut the same way.
bool SizesDiffer(const TEntry* l, const TEntry* r);
// The contents criterion for a pair with a snapshot side: 1 differ, 0 same,
// -1 when neither side is a snapshot (compare the files), -2 when the live
// file could not be read (the user was told; counts as no difference).
int SnapshotContentsDiffer(const TEntry* l, const TEntry* r);

}  // namespace qv
