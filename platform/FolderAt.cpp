#include "platform/FolderAt.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Fd.h"
#include "platform/FileTime.h"
#include "platform/PathAt.h"
#include "platform/ReplaceFile.h"

namespace qv::platform {

int OpenFolderAt(int dir, const std::string& name, bool followLink, const FolderId* expect) {
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  TFd fd;
  if (dir == AT_FDCWD) {
    fd.reset(OpenPath(name, flags));
  } else {
    fd.reset(openat(dir, name.c_str(), flags));
  }
  if (!fd) {
    // A link where a folder was listed: not the folder that was listed.
    if (!followLink && (errno == ENOTDIR || errno == ELOOP)) {
      struct stat st;
      if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        errno = ESTALE;
    }
    return -1;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode) || (expect && (expect->first != st.st_dev || expect->second != st.st_ino))) {
    errno = ESTALE;
    return -1;
  }
  return fd.release();
}

bool StatEntryAt(int dir, const std::string& name, struct stat& st) {
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

namespace {

// `name` of `dir` opened for a change of its own metadata: a regular file or
// folder, through a link only with `followLink`. -1 with errno set.
int OpenForMetadata(int dir, const std::string& name, bool followLink) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  // O_PATH reaches what the user may not read; fchmod and futimens do not
  // take it, so the change goes through the descriptor's /proc name, which
  // names that very file and no path.
  return openat(dir, name.c_str(), O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

bool SetReadOnlyAt(int dir, const std::string& name, bool readOnly, bool followLink) {
  TFd fd(OpenForMetadata(dir, name, followLink));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return false;
  }
  const mode_t mode = st.st_mode & 07777;
  const mode_t want =
      readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (want == mode) return true;
  if (chmod(ProcName(fd.get()).c_str(), want) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc: the name, now that it was seen to be no link.
  return fchmodat(dir, name.c_str(), want, 0) == 0;
}

bool SetModTimeAt(int dir, const std::string& name, int64_t utcFileTime, bool followLink) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = TimespecFromFileTime(utcFileTime);
  return utimensat(dir, name.c_str(), times, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool CopyLinkAt(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName) {
  std::vector<char> text(PATH_MAX);
  const ssize_t n = readlinkat(srcDir, srcName.c_str(), text.data(), text.size());
  if (n < 0) return false;
  if (static_cast<size_t>(n) >= text.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  const std::string target(text.data(), static_cast<size_t>(n));
  struct stat st;
  if (fstatat(dstDir, dstName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // Made under a temporary name and renamed over the target, so the name
  // holds the old entry or the new link, never nothing.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string tmp = TemporaryNameFor(dstName);
    if (symlinkat(target.c_str(), dstDir, tmp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (renameat(dstDir, tmp.c_str(), dstDir, dstName.c_str()) == 0) return true;
    const int e = errno;
    unlinkat(dstDir, tmp.c_str(), 0);
    errno = e;
    return false;
  }
  errno = EEXIST;
  return false;
}

bool KeepUnderSecondNameAt(int dir, const std::string& from, const std::string& to) {
  if (linkat(dir, from.c_str(), dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST || errno == ENOENT || errno == ENOTDIR) return false;
  struct stat st;
  if (fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  // A copy is made only where none was there: a link made meanwhile at `to`
  // is replaced as a name, never written through.
  return CopyFileAt(dir, from, true, dir, to);
}

bool MakeFolderAt(int dir, const std::string& name) { return mkdirat(dir, name.c_str(), 0777) == 0; }

bool RemoveFileAt(int dir, const std::string& name) {
  return unlinkat(dir, name.c_str(), 0) == 0;  // EISDIR for a folder
}

bool RemoveFolderAt(int dir, const std::string& name, bool isLink) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    if (isLink) return unlinkat(dir, name.c_str(), 0) == 0;
    errno = ESTALE;
    return false;
  }
  return unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

bool RenameNoReplaceAt(int dir, const std::string& from, const std::string& to) {
  if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: check, then rename.
  struct stat st;
  if (fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

}  // namespace qv::platform
