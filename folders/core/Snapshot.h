// The snapshot file: the tree of one side as binary records (folder start,
// file, folder end), little-endian, with each file's checksum.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace qv {

class TFolder;

// After the base folder's end record a snapshot carries the strong digests
// of its files: one record of type 4, the 8 letters "XXH3-128", the number
// of file records (4 bytes), then for each file record in the order of the
// file a byte 1 and its 16-byte digest, or a byte 0 when it has none (it
// could not be read). The records before it are those of a snapshot without
// digests, byte for byte.
constexpr unsigned char kDigestRecord = 4;
constexpr std::string_view kDigestKind = "XXH3-128";
constexpr size_t kDigestHeader = 1 + 8 + 4;

// The record bytes of a folder and everything read below it, and the
// digests after them. Files without a checksum get theirs computed and kept
// in the entry, with their digest.
std::string SnapshotBytes(TFolder* folder);

// Writes the snapshot of `folder` to `path` with platform::ReplaceFile, so a
// failure leaves any earlier file as it was. False with the reason in
// `error` when it cannot be written.
bool SaveSnapshot(TFolder* folder, const std::string& path, std::string& error);

// Writes the snapshot of the folder `folder`, nothing below it read yet, to
// `path` with platform::ReplaceFile, reading it folder by folder as the
// records are written and freeing each folder's entries once written: the
// bytes SaveSnapshot gives after ReadWholeTree, in memory that does not grow
// with the tree. `hidden` gets the number of hidden and system entries
// recorded. False with the reason in `error` when it cannot be written.
// `keep`: the bytes of records, and of digests, held before they are
// written or put in a temporary file (tests make it small).
bool StreamSnapshot(TFolder* folder, const std::string& path, size_t& hidden, std::string& error,
                    size_t keep = size_t{1} << 20);

// Reads every folder below `folder` (links that lead back up are left
// unread), for a snapshot of the whole tree.
void ReadWholeTree(TFolder* folder);

// `quorva --snapshot=OUTFILE FOLDER`: 0 when written, 2 with the error on
// `err`.
int RunSnapshotCommand(const std::string& outFile, const std::string& folder, std::ostream& err);

}  // namespace qv
