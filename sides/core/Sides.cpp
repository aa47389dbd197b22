/*
 * Decides what kind of side a place is and hands the work to that kind's own code. KindOfPlace
 * probes the disk and the contents, OpenSideOfKind passes a chosen kind to its opener, and
 * SideCaption asks the opened side how to describe itself.
 */
#include "sides/core/Sides.h"

#include "folders/core/SideStore.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "platform/Paths.h"
#include "shell/core/QVProcs.h"
#include "sides/core/ArchiveSide.h"
#include "sides/core/RemoteSide.h"
#include "sides/core/RevisionSide.h"

namespace qv {

// The order decides ties: an existing folder wins even with "@" or ":" in its name, and a snapshot
// or archive file wins over the REPO@REV reading.
TSideKind KindOfPlace(const std::string& place) {
  if (place.empty() || platform::IsDirectory(place)) return TSideKind::Folder;
  const std::string file = SnapshotFileOf(place);
  if (LooksLikeSnapshot(file)) return TSideKind::Snapshot;
  if (LooksLikeArchive(file)) return TSideKind::Archive;
  if (LooksLikeRevision(place)) return TSideKind::Revision;
  if (LooksLikeRemote(place)) return TSideKind::Remote;
  return TSideKind::Folder;
}

std::string AbsolutePlace(const std::string& place) {
  // Only a remote is kept as given; nothing else needs telling apart here.
  if (place.empty() || (!platform::IsDirectory(place) && LooksLikeRemote(place))) return place;
  return platform::AbsolutePath(place);
}

const char* KindName(TSideKind kind) {
  switch (kind) {
    case TSideKind::Folder: return "Folder";
    case TSideKind::Snapshot: return "Snapshot file";
    case TSideKind::Archive: return "Archive";
    case TSideKind::Revision: return "git revision";
    case TSideKind::Remote: return "Remote";
  }
  return "Folder";
}

// The base must be set before, since the openers take the place from it. A folder returns at once
// and leaves `error` untouched.
bool OpenSideOfKind(TTreeCompare& tree, TSide side, TSideKind kind, std::string& error) {
  switch (kind) {
    case TSideKind::Folder: return true;
    case TSideKind::Snapshot: return OpenSnapshotSide(tree, side, error);
    case TSideKind::Revision: return OpenRevisionSide(tree, side, error);
    case TSideKind::Archive: return OpenArchiveSide(tree, side, error);
    case TSideKind::Remote: return OpenRemoteSide(tree, side, error);
    default: break;
  }
  error = tree.Base(side) + ": this kind of side cannot be read here";
  return false;
}

// Snapshots are asked first because their caption drops the closing separator when the shown place
// is the snapshot itself.
std::string SideCaption(const TTreeCompare& tree, TSide side, const std::string& shown) {
  if (const TSnapshotImage* snap = SnapshotOfSide(tree, side))
    return SnapshotCaption(*snap, shown == AddBackslash(snap->Path()) ? snap->Path() : shown);
  if (const TSideStore* store = StoreOfSide(tree, side)) return store->Caption(shown);
  return shown;
}

}  // namespace qv
