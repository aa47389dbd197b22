// The snapshot file: the tree of one side as binary records (folder start,
// file, folder end), little-endian, with each file's checksum.
#pragma once

#include <iosfwd>
#include <string>

namespace qv {

class TFolder;

// The record bytes of a folder and everything read below it. Files without
// a checksum get theirs computed and kept in the entry.
std::string SnapshotBytes(TFolder* folder);

// Writes the snapshot of `folder` to `path` with platform::ReplaceFile, so a
// failure leaves any earlier file as it was. False with the reason in
// `error` when it cannot be written.
bool SaveSnapshot(TFolder* folder, const std::string& path, std::string& error);

// Reads every folder below `folder` (links that lead back up are left
// unread), for a snapshot of the whole tree.
void ReadWholeTree(TFolder* folder);

// `quorva --snapshot=OUTFILE FOLDER`: 0 when written, 2 with the error on
// `err`.
int RunSnapshotCommand(const std::string& outFile, const std::string& folder, std::ostream& err);

}  // namespace qv
