// The file-system calls of the folder engine: listing a folder with each
// entry's metadata, name comparison and masks, attribute and time writes, the
// safe file copy, and starting the desktop's opener. Paths and names are byte
// strings; nothing here decodes them except to compare letters.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::platform {

class TFd;

// Attribute bits in the program's numbering.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrFolder = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

struct FileStat {
  bool isDir = false;
  bool isLink = false;    // the name itself is a symbolic link
  bool dangling = false;  // a link whose target does not exist (or cannot be reached)
  int64_t size = 0;       // 0 for folders and dangling links
  int64_t mtime = 0;      // UTC file time of the target (the link's own when dangling)
  uint32_t attributes = 0;
  uint64_t device = 0, inode = 0;
};

// What a path is, links followed; a dangling link is described by the link
// itself as a file of size 0. False (errno set) when nothing is there.
bool StatPath(const std::string& path, FileStat& st);

// Device and inode of a folder.
using FolderId = std::pair<uint64_t, uint64_t>;
// The folder at `path` (links followed) and every folder above it where it
// really lies, up to the root, nearest first: the chain of "..", not of the
// names in the path. Empty (errno set) when the folder cannot be opened.
std::vector<FolderId> FolderAncestry(const std::string& path);

struct FolderItem {
  std::string name;
  FileStat st;
};

// Every entry of a folder except "." and "..", in the order the file system
// gives them. Names that vanish while listing are left out. False (errno set)
// when the folder cannot be opened.
bool ReadFolder(const std::string& path, std::vector<FolderItem>& out);
// ReadFolder of `path` relative to the open folder `dirfd` (AT_FDCWD: path as
// it is). `self`, when given, gets the folder's own metadata (links followed;
// its device and inode tell it apart); `keep`, when given, gets the open folder.
bool ReadFolderAt(int dirfd, const std::string& path, std::vector<FolderItem>& out, FileStat* self,
                  TFd* keep);
// For tests: list as a file system that gives no entry types does.
void IgnoreEntryTypes(bool ignore);

// Compares names letter by letter without regard to case (simple Unicode case
// folding of valid UTF-8; other bytes compare as themselves).
int CompareNoCase(std::string_view a, std::string_view b);
// CompareNoCase, ties broken byte by byte: a total order in which names that
// differ only in case stand next to each other.
int CompareNames(std::string_view a, std::string_view b);
// The mask wildcards as the folder listing understands them: "*" any run of
// letters, "?" exactly one letter, other letters without regard to case; "*.*"
// matches every name, with or without a dot.
bool MatchMask(std::string_view mask, std::string_view name);

// Sets or clears the owner's write permission (the read-only attribute).
bool SetReadOnly(const std::string& path, bool readOnly);
// Sets the modification time (UTC file time), leaving the access time alone.
bool SetModTime(const std::string& path, int64_t utcFileTime);
// A regular file (or link to one) is at `path`.
bool FileExists(const std::string& path);

// Copies the contents of `source` to `target` through ReplaceFile
// (platform/ReplaceFile.h), with the source's permission bits and access and
// modification times (to the nanosecond); a link at `target` is replaced
// itself. On failure `target` is as it was, no temporary file is left and
// errno tells why.
bool CopyFileSafe(const std::string& source, const std::string& target);

// Keeps the file at `from` (links followed) also under `to`, leaving `from`
// as it is: a second hard link, or a copy (CopyFileSafe) where the file
// system or its rules refuse one. False with errno set when `to` exists or
// neither works.
bool KeepUnderSecondName(const std::string& from, const std::string& to);
// Creates one folder (mode 0777 less the umask); false (errno set) when it
// cannot, EEXIST when something of that name is there.
bool MakeFolder(const std::string& path);
// The name itself is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// Removes a file, or a symbolic link itself (never what it points to).
bool RemoveFile(const std::string& path);
// Removes an empty folder; a symbolic link to a folder is removed as a link.
bool RemoveDirectory(const std::string& path);
// Renames within the file system; fails with EEXIST rather than replace an
// existing entry.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Starts argv[0] (looked up in PATH) with the given arguments, without a
// shell and without waiting for it. False (errno set) when it cannot start:
// ENOENT for a program found in no folder of PATH, also when some folder on
// PATH cannot be searched.
bool StartDetached(const std::vector<std::string>& argv);

// A temporary file with no name in $TMPDIR (else /tmp), open for reading and
// writing: nothing is left behind however the run ends. Where the file
// system has no unnamed files it gets a private name, removed at once.
// Answers the descriptor, or -1 with errno set; `folder` is where it lies.
int OpenUnnamedTemporary(std::string& folder);

}  // namespace qv::platform
