#include "platform/PathAt.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qv::platform {

namespace {
// Well below PATH_MAX, so a piece always fits with room for its terminator.
constexpr size_t kPiece = PATH_MAX - 256;
}  // namespace

TPathAt::TPathAt(const std::string& path) {
  if (path.size() < kPiece) {
    name_ = path;
    return;
  }
  size_t pos = 0;
  if (path[0] == '/') {
    dir_.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir_) {
      error_ = errno;
      return;
    }
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  // With PATH_MAX at 4096 a piece stays under 3840 bytes: in a relative path of 5000 bytes the
  // first cut is the last slash at or before index 3839, and the loop ends once the rest is short
  // enough.
  while (path.size() - pos >= kPiece) {
    // The longest run of whole folder names that fits in one call.
    size_t cut = path.rfind('/', pos + kPiece - 1);
    if (cut == std::string::npos || cut < pos) {
      error_ = ENAMETOOLONG;
      return;
    }
    const std::string piece = path.substr(pos, cut - pos);
    if (!piece.empty()) {
      TFd next(::openat(dir(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!next) {
        error_ = errno;
        return;
      }
      // The folder opened before is closed only here, after openat has used it.
      dir_ = std::move(next);
    }
    pos = cut + 1;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  // A path ending in slashes can leave no name, and "." then stands for the folder just opened.
  name_ = pos < path.size() ? path.substr(pos) : std::string(".");
}

int OpenPath(const std::string& path, int flags, mode_t mode) {
  TPathAt at(path);
  if (!at.ok()) {
    errno = at.error();
    return -1;
  }
  return ::openat(at.dir(), at.name(), flags, mode);
}

bool StatAnyPath(const std::string& path, struct stat& st, bool followLinks) {
  TPathAt at(path);
  if (!at.ok()) {
    errno = at.error();
    return false;
  }
  return ::fstatat(at.dir(), at.name(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

int OpenRegularFile(const std::string& path, struct stat& st) {
  TPathAt at(path);
  if (!at.ok()) {
    errno = at.error();
    return -1;
  }
  auto notRegular = [&st] {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  };
  // Opening a pipe for reading would release a writer waiting on it, and a
  // device may do something on open: the type is known before any open.
  if (::fstatat(at.dir(), at.name(), &st, 0) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return notRegular();
  // Should the name have become something else since, the open neither
  // waits nor takes a terminal, and what it opened is refused.
  TFd fd(::openat(at.dir(), at.name(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return -1;
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return notRegular();
  // Only O_NONBLOCK among the flags F_SETFL changes was given.
  ::fcntl(fd.get(), F_SETFL, 0);
  return fd.release();
}

}  // namespace qv::platform
