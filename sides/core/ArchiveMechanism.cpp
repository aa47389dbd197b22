// The mechanism of an archive side's folders: listing a folder of the
// image, streaming and summing its members, and refusing every change.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "shell/core/Prompt.h"
#include "sides/core/ArchiveSide.h"

namespace qv {
// Finds the entry among this folder's children by name and kind, so a file entry cannot resolve to
// a folder. Gives kNone when there is no match.
uint32_t TArchiveMechanism::NodeOf(const TEntry* entry) const {
  return store_->Image().Child(node_, entry->Name, entry->IsFolder());
}

// Lists from the image in memory, without reading the archive again. ListEachMask calls listMask
// with a pass, which walks the folder's run of child indices and hands each new entry over to the
// visitor.
bool TArchiveMechanism::Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                                  const TEnumVisitor& visitor) {
  const TListingView view = ListingView();
  const int64_t offset = platform::LocalOffset();
  const TArchiveImage& img = store_->Image();
  const uint32_t* kids = img.Children(node_);
  const uint32_t count = img.Node(node_).children;
  bool stop = false;
  auto listMask = [&](const TMaskPass& pass) {
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t i = kids[k];
      const TArchiveImage::TNode& n = img.Node(i);
      const std::string_view name = img.Name(i);
      if (!pass.Takes(name, n.isFolder, n.attributes)) continue;
      std::unique_ptr<TEntry> e;
      if (n.isFolder) {
        auto f = std::make_unique<TFolder>(Folder, name);
        // The subfolder shares the store and remembers its own node, so it can be listed later in
        // the same way.
        f->Mechanism = std::make_unique<TArchiveMechanism>(f.get(), store_, i);
        e = std::move(f);
      } else {
        e = std::make_unique<TEntry>(Folder, name);
        e->Size = n.size;
        e->Link = n.link;
      }
      // A time of 0 means that the archive gave none, and the entry's Time is then left alone.
      if (n.time) e->Time = n.time + view.shift + offset;
      e->Attributes = n.attributes;
      visitor(Folder, std::move(e), pass.exclude(), stop);
      // The visitor sets `stop` to end the listing; ListEachMask is given the same variable.
      if (stop) return;
    }
  };
  return ListEachMask(filesOnly, view.showFolders, view.showHidden, masks, stop, listMask);
}

void TArchiveMechanism::ReadAttributes(TEntry* entry) {
  const uint32_t i = NodeOf(entry);
  if (i != TArchiveImage::kNone) entry->Attributes = store_->Image().Node(i).attributes;
}

// An entry that is not in the image stays unchanged, and a folder's size is not touched.
void TArchiveMechanism::ReadInfo(TEntry* entry) {
  const uint32_t i = NodeOf(entry);
  if (i == TArchiveImage::kNone) return;
  const TArchiveImage::TNode& n = store_->Image().Node(i);
  if (!entry->IsFolder()) entry->Size = n.size;
  if (n.time) entry->Time = n.time + platform::LocalOffset();
  entry->Attributes = n.attributes;
}

uint32_t TArchiveMechanism::EntryChecksum(TEntry* entry) {
  std::optional<TDigest> digest;
  return EntryChecksumAndDigest(entry, digest);
}

// The first call to Sums reads through the archive and keeps the results by member, so later calls
// just look them up. A missing entry or a failed sum throws EIO, and `digest` is then left empty
// because it is reset first.
uint32_t TArchiveMechanism::EntryChecksumAndDigest(TEntry* entry, std::optional<TDigest>& digest) {
  digest.reset();
  const uint32_t i = NodeOf(entry);
  uint32_t sum = 0;
  TDigest d{};
  std::string error;
  if (i == TArchiveImage::kNone || !store_->Image().Sums(i, sum, d, error))
    throw std::system_error(EIO, std::generic_category());
  digest = d;
  return sum;
}

// Returns null with `error` set when the image has no such entry; otherwise the image opens the
// member.
std::unique_ptr<TContentsReader> TArchiveMechanism::OpenContents(TEntry* entry, std::string& error) {
  const uint32_t i = NodeOf(entry);
  if (i == TArchiveImage::kNone) {
    error = "the archive holds no " + entry->Name.str();
    return nullptr;
  }
  return store_->Image().Open(i, error);
}

bool TArchiveMechanism::Hash(TEntry* entry, std::string_view kind, std::string& value,
                             std::string& error) {
  // The kept digests are of this one kind, so other kinds go to the base class.
  if (kind != "xxh3-128") return TFolderMechanism::Hash(entry, kind, value, error);
  const uint32_t i = NodeOf(entry);
  if (i == TArchiveImage::kNone) {
    error = "the archive holds no " + entry->Name.str();
    return false;
  }
  uint32_t sum = 0;
  TDigest d{};
  // Failure is reported here through `error` and false, where EntryChecksumAndDigest throws for
  // the same cause.
  if (!store_->Image().Sums(i, sum, d, error)) return false;
  value = DigestText(d);
  return true;
}

}  // namespace qv
