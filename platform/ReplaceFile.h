// Replacing a file's contents safely. The new bytes go to a temporary file in
// the folder of the file, which is synced and renamed over it only when
// complete: the name always holds either the old or the new contents, and a
// failure leaves nothing behind. A temporary left by a writer that was killed
// is removed by the first write in its folder in a later run (or an hour on);
// a writer may instead ask for a temporary without a name, which leaves
// nothing even then.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Fd.h"

namespace qv::platform {

// Writes the new contents to `fd` (open for writing at offset 0) and answers
// 0 or an errno value. It may throw: the temporary file is removed and the
// exception goes on.
using TContentWriter = std::function<int(int fd)>;

struct TReplaceOptions {
  // Permission bits for the new file instead of those of the file replaced
  // (a copy takes its source's). -1: the old file's bits, owner and group
  // (as far as the user may give them); for a new file, what
  // open(O_CREAT, 0666) would give under the umask and the folder's ACL.
  int mode = -1;
  // Replace whatever is at the path (a symbolic link, a special file) as it
  // is. Without it links are followed, also to a file not created yet, and
  // only a regular file is replaced (EINVAL for anything else).
  bool replaceLink = false;
  // A file the user may not write is refused (EACCES) before anything is
  // written, as writing it in place would be.
  bool refuseReadOnly = true;
  // ReplaceFile only: the folder the path leads to must be the one with this
  // device and inode (the folder a file was read from), else ESTALE and
  // nothing is written.
  bool checkFolder = false;
  uint64_t folderDevice = 0, folderInode = 0;
  // Write into a file without a name (O_TMPFILE) that gets one only when it
  // is complete and synced: a writer killed half way leaves nothing at all,
  // which matters for long writes (a printed report). A new file is linked
  // straight to its name; an old one is replaced by a rename from a
  // temporary name that exists only for that step. Where the file system
  // has no unnamed files, the named temporary as usual.
  bool unnamedTemporary = false;
};

// Replaces the file at `path` (any length) with what `write` writes. Answers
// 0 or an errno value. The umask is never changed.
int ReplaceFile(const std::string& path, const TContentWriter& write,
                const TReplaceOptions& options = {});

// ReplaceFile of the file `name` (one name, no "/") in the open folder
// `folderFd`, which is never looked up again by path: what the caller opened
// and checked is the folder written in.
int ReplaceFileAt(int folderFd, const std::string& name, const TContentWriter& write,
                  const TReplaceOptions& options = {});

// ReplaceFile with the given bytes as the new contents.
int ReplaceFileContents(const std::string& path, std::string_view bytes,
                        const TReplaceOptions& options = {});

// Writes all of `bytes` to `fd`; 0 or an errno value (EIO for a write that
// makes no progress).
int WriteAll(int fd, std::string_view bytes);

// The temporary name for a file named `name`: "." + name + "." + 8 random
// hex digits + 8 hex digits of a check on the two + "~", the name's start
// only where the whole would pass `nameMax` bytes. The check lets a cleanup
// tell this program's temporaries from a user's file of a similar name.
std::string TemporaryNameFor(std::string_view name, size_t nameMax = 255);
// Whether `fileName` is a name TemporaryNameFor gives (its check holds).
bool IsTemporaryName(std::string_view fileName);

// Removes from the open folder `folderFd` (no other) every file named as a
// temporary that its writer left: a regular file of this user that no
// writer holds locked. A writer holds its temporary locked (flock) from
// before its name appears until it is renamed or removed, in this or any
// other process, so a live write is never touched. Links are never followed;
// whatever fails is left as it is. Answers how many were removed.
// ReplaceFileAt calls it on the first write in each folder in a run, and
// on the first an hour or more after the last.
int RemoveStaleTemporaries(int folderFd);

// Where ReplaceFileAt(folderFd, name) writes: the links at `name` followed as
// it follows them, to the folder (`dir`) and the name in it (`finalName`)
// of the file that is replaced. 0 or an errno value.
int ResolveReplaceTarget(int folderFd, const std::string& name, TFd& dir, std::string& finalName);

}  // namespace qv::platform
