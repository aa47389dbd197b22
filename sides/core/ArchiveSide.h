// An archive file (tar, plain or compressed, zip or 7z) as one side of a
// comparison, read through libarchive: its members' names, sizes, times and
// modes read once into an image, a read-only folder mechanism over it, and
// each member's bytes streamed from the archive when they are asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "folders/core/EntryCompare.h"
#include "folders/core/FoldMech.h"
#include "folders/core/SideStore.h"
#include "shell/core/Side.h"

namespace qv {

class TTreeCompare;
class TEntryCompare;
class TFolderCompare;
struct TArchiveHandle;

class TArchiveImage : public std::enable_shared_from_this<TArchiveImage> {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // One folder or file. Folders the archive names only by the paths of what
  // lies in them are made up (no member, no time).
  struct TNode {
    uint32_t nameOff = 0, nameLen = 0;
    uint32_t parent = kNone;
    uint32_t firstChild = 0, children = 0;  // into the children table
    uint32_t member = kNone;                // the member whose bytes it holds (a hard link's target's)
    bool isFolder = false;
    bool link = false;  // a symbolic link
    // Its bytes are the link's target path: a link that leads to no file of
    // the archive (a link to a file holds that file's bytes, as on disk).
    bool textual = false;
    uint32_t attributes = 0;
    int64_t size = 0;
    int64_t time = 0;  // UTC file time, 0 when the archive keeps none
  };

  // Reads every header of the archive at `path`; null with `error` naming
  // the file when it cannot be read to its end.
  static std::shared_ptr<TArchiveImage> Load(const std::string& path, std::string& error);
  // An image of nothing, for a side whose archive could not be read.
  static std::shared_ptr<TArchiveImage> Empty(const std::string& path);

  const std::string& Path() const { return path_; }
  size_t Count() const { return nodes_.size(); }
  const TNode& Node(uint32_t i) const { return nodes_[i]; }
  std::string_view Name(uint32_t i) const {
    return std::string_view(names_).substr(nodes_[i].nameOff, nodes_[i].nameLen);
  }
  // The children of folder node `folder`, folders first, then by name bytes.
  const uint32_t* Children(uint32_t folder) const {
    return children_.data() + nodes_[folder].firstChild;
  }
  // The child of that kind and exact name; kNone when there is none.
  uint32_t Child(uint32_t folder, std::string_view name, bool isFolder) const;
  // The members left out because their names lead out of the archive
  // ("..", as extraction refuses them).
  const std::vector<std::string>& LeftOut() const { return leftOut_; }
  // How many times the archive was opened again after it was listed.
  int Readings() const { return readings_; }

  // A reader of node `node`'s bytes, streamed from the archive; null with
  // the reason. Reading members in the archive's order reads it once.
  std::unique_ptr<TContentsReader> Open(uint32_t node, std::string& error);
  // The checksum and digest of a file node, all members' worked out in one
  // pass over the archive the first time one is asked for; false with the
  // reason when its bytes could not be read.
  bool Sums(uint32_t node, uint32_t& checksum, TDigest& digest, std::string& error);

 private:
  friend class TArchiveCursorReader;
  // Opens the archive afresh, refusing it when the file is no longer the one
  // listed.
  std::unique_ptr<TArchiveHandle> Reopen(std::string& error) const;
  void GiveBack(std::unique_ptr<TArchiveHandle> handle);
  void FollowLink(uint32_t link, const std::string& target);
  std::string LinkTarget(uint32_t link) const;

  std::string path_;
  int64_t fileSize_ = 0, fileTime_ = 0;
  uint32_t members_ = 0;
  std::string names_;
  std::vector<TNode> nodes_;
  std::vector<uint32_t> children_;
  std::vector<std::string> leftOut_;
  std::vector<std::pair<uint32_t, std::string>> linkTargets_;  // by node
  mutable std::atomic<int> readings_{0};

  // The one archive kept open after a member was read, where it stopped.
  std::mutex cursorLock_;
  std::unique_ptr<TArchiveHandle> cursor_;

  // By member, once worked out: 0 not read, 1 summed, 2 unreadable.
  std::mutex sumsLock_;
  bool summed_ = false;
  std::string sumsError_;
  std::vector<uint8_t> sumState_;
  std::vector<uint32_t> checksums_;
  std::vector<TDigest> digests_;
};

// What an archive side is: the file, never changed.
class TArchiveStore : public TSideStore {
 public:
  explicit TArchiveStore(std::shared_ptr<TArchiveImage> image) : image_(std::move(image)) {}
  TSideKind Kind() const override { return TSideKind::Archive; }
  const std::string& Place() const override { return image_->Path(); }
  std::string Describe() const override { return "the archive " + image_->Path(); }
  std::string Caption(const std::string& shown) const override { return shown + " (archive)"; }
  TArchiveImage& Image() const { return *image_; }

 private:
  std::shared_ptr<TArchiveImage> image_;
};

class TArchiveMechanism : public TReadOnlyMechanism {
 public:
  TArchiveMechanism(TFolder* folder, std::shared_ptr<TArchiveStore> store, uint32_t node)
      : TReadOnlyMechanism(folder), store_(std::move(store)), node_(node) {}

  TSideStore* Store() const override { return store_.get(); }
  uint32_t Node() const { return node_; }
  bool Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                 const TEnumVisitor& visitor) override;
  void ReadAttributes(TEntry* entry) override;
  void ReadInfo(TEntry* entry) override;
  // Throw std::system_error when the member cannot be read.
  uint32_t EntryChecksum(TEntry* entry) override;
  uint32_t EntryChecksumAndDigest(TEntry* entry, std::optional<TDigest>& digest) override;
  std::unique_ptr<TContentsReader> OpenContents(TEntry* entry, std::string& error) override;
  std::vector<std::string> HashKinds() const override { return {"xxh3-128"}; }
  bool Hash(TEntry* entry, std::string_view kind, std::string& value, std::string& error) override;

 private:
  uint32_t NodeOf(const TEntry* entry) const;
  std::shared_ptr<TArchiveStore> store_;
  uint32_t node_;
};

// Whether the file at `path` is an archive this side reads: a regular file
// whose content libarchive takes as tar (plain or compressed with gzip, xz,
// zstd or bzip2), zip or 7z, judged by its first header (or by its format or
// compression alone, when that header cannot be read); never a snapshot.
bool LooksLikeArchive(const std::string& path);
// The archive file a place names: the place, or its nearest ancestor that
// is a file ("x.tar.gz/sub/dir" names a folder inside x.tar.gz).
std::string ArchiveFileOf(const std::string& place);
// The archive a side of `tree` shows, or null.
const TArchiveImage* ArchiveOfSide(const TTreeCompare& tree, TSide side);
// Makes `side` of `tree` list the archive place its base names, from the
// folder in it the place names. When it cannot be read the side lists
// nothing and changes nothing: false with the reason.
bool OpenArchiveSide(TTreeCompare& tree, TSide side, std::string& error);

// Opens the archive of a file row in a folder side as a folder (the user's
// Expand or Enter on it): each side's file that is an archive on disk is
// listed from now on as a folder with the archive's contents, read-only as
// an archive side, and the new folder row is opened. The folder row the
// file lies in is read again for it (its open subfolders close). The new
// row, or null with the reason when no side's file is an archive read here.
TFolderCompare* OpenArchiveRow(TTreeCompare& tree, TEntryCompare* pair, std::string& error);
// Whether a folder is an archive opened so: the window marks its name.
bool IsOpenedArchive(const TEntry* entry);

}  // namespace qv
