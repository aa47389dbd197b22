// Changes made inside a folder the caller holds open. A folder found by its
// path may have been swapped for a link since it was listed, and a change
// made through that path would land in whatever the link names; every call
// here takes the open folder and one name in it, so it acts in that folder
// and nowhere else.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/FileSystem.h"

namespace qv::platform {

// Opens the folder `name` inside the open folder `dir` (AT_FDCWD: `name` is
// a path of any length) for calls relative to it. A link is followed only
// with `followLink` (one the listing saw as a link); without it a link there
// is not the folder that was listed. With `expect` the folder must be that
// one (device, inode). -1 and errno ESTALE when it is another, or a link not
// followed; otherwise the open's own errno.
int OpenFolderAt(int dir, const std::string& name, bool followLink, const FolderId* expect);

// Sets or clears the owner's write permission of `name` in `dir`, through
// the entry itself: a link is followed only with `followLink` (ELOOP when
// one stands there instead).
bool SetReadOnlyAt(int dir, const std::string& name, bool readOnly, bool followLink);
// Sets the modification time (UTC file time), leaving the access time alone;
// a link is followed only with `followLink`.
bool SetModTimeAt(int dir, const std::string& name, int64_t utcFileTime, bool followLink);

// Copies the file `srcName` of `srcDir` to `dstName` of `dstDir` as
// CopyFileSafe does (the source's bits and times; a link at the target is
// replaced itself). The source is opened through a link only with
// `followLink`. On failure the target is as it was and errno tells why.
bool CopyFileAt(int srcDir, const std::string& srcName, bool followLink, int dstDir,
                const std::string& dstName);
// Copies the symbolic link `srcName` of `srcDir` as a link (the same text)
// to `dstName` of `dstDir`, replacing what is there in one step (a folder is
// never replaced: EISDIR).
bool CopyLinkAt(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName);
// Keeps the file `from` of `dir` also as `to` in the same folder: a second
// hard link, or a copy where the file system refuses one. EEXIST when `to`
// is there.
bool KeepUnderSecondNameAt(int dir, const std::string& from, const std::string& to);
// Creates the folder `name` in `dir` (0777 less the umask); EEXIST when
// something of that name is there.
bool MakeFolderAt(int dir, const std::string& name);
// Removes the file or link `name` of `dir` (never a folder: EISDIR).
bool RemoveFileAt(int dir, const std::string& name);
// Removes the empty folder `name` of `dir`; a link there is removed as a
// link only with `isLink` (the listing saw one), else ENOTDIR.
bool RemoveFolderAt(int dir, const std::string& name, bool isLink);
// Renames `from` to `to` inside `dir` without replacing an existing entry.
bool RenameNoReplaceAt(int dir, const std::string& from, const std::string& to);
// What `name` of `dir` is, the link itself when there is one; false (errno
// set) when nothing is there.
bool StatEntryAt(int dir, const std::string& name, struct stat& st);

}  // namespace qv::platform
