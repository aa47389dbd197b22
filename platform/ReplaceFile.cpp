#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "platform/Fd.h"
#include "platform/PathAt.h"

namespace qv::platform {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup

// Folder part ("." when none, "/" for the root) and last name of a path.
void Split(std::string_view path, std::string& dir, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    dir = ".";
    name = path;
    return;
  }
  dir = slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
  name = path.substr(slash + 1);
}

// The temporary file until it is renamed: removed on every way out but that.
struct TPending {
  int dir;
  std::string name;
  TFd fd;
  bool kept = false;
  ~TPending() {
    fd.reset();
    if (!kept) ::unlinkat(dir, name.c_str(), 0);
  }
};

}  // namespace

std::string TemporaryNameFor(std::string_view name, size_t nameMax) {
  thread_local std::mt19937_64 rng(std::random_device{}() ^ static_cast<uint64_t>(::getpid()));
  char suffix[16];
  snprintf(suffix, sizeof suffix, ".%08llx~", static_cast<unsigned long long>(rng() & 0xFFFFFFFFull));
  const size_t room = nameMax > 11 ? nameMax - 11 : 0;  // "." before, suffix after
  size_t keep = name.size() < room ? name.size() : room;
  // Cut before a letter, not inside its UTF-8 sequence.
  if (keep < name.size())
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + std::string(name.substr(0, keep)) + suffix;
}

int WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int ReplaceFile(const std::string& path, const TContentWriter& write, const TReplaceOptions& options) {
  std::string dirPart, name;
  Split(path, dirPart, name);
  if (name.empty()) return EISDIR;
  TFd dir;
  {
    TPathAt at(dirPart);
    if (!at.ok()) return at.error();
    dir.reset(::openat(at.dir(), at.name(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno;
  }
  return ReplaceFileAt(dir.get(), name, write, options);
}

int ReplaceFileAt(int folderFd, const std::string& fileName, const TContentWriter& write,
                  const TReplaceOptions& options) {
  std::string name = fileName;
  if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
  // A link followed below moves on to another folder; the caller's stays open.
  TFd dir(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
  if (!dir) return errno;

  // Follow links to the file they name; a link whose file does not exist
  // yet ends here and that file is created.
  struct stat st;
  bool exists = false;
  for (int hops = 0;; ++hops) {
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      break;
    }
    exists = true;
    if (!S_ISLNK(st.st_mode) || options.replaceLink) break;
    if (hops == kMaxLinks) return ELOOP;
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(dir.get(), name.c_str(), buf, sizeof buf);
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= sizeof buf) return ENAMETOOLONG;
    std::string linkDir;
    Split(std::string_view(buf, static_cast<size_t>(n)), linkDir, name);
    if (name.empty()) return EISDIR;
    if (linkDir != ".") {
      // Relative to the link's folder, or absolute; a link always fits one call.
      TFd next(::openat(dir.get(), linkDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!next) return errno;
      dir = std::move(next);
    }
    exists = false;
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode) && !options.replaceLink) return EINVAL;
    if (options.refuseReadOnly && ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
      return errno;
  }
  const bool keepOld = exists && S_ISREG(st.st_mode) && options.mode < 0;
  const bool umaskMode = !keepOld && options.mode < 0;

  long nameMax = ::fpathconf(dir.get(), _PC_NAME_MAX);
  if (nameMax <= 0 || nameMax > NAME_MAX) nameMax = NAME_MAX;
  TPending tmp{dir.get(), std::string(), TFd()};
  for (int attempt = 0; attempt < 64; ++attempt) {
    tmp.name = TemporaryNameFor(name, static_cast<size_t>(nameMax));
    // A new file is created with 0666 so that the kernel applies the umask
    // (or the folder's default ACL) exactly as for the file itself; any
    // other starts private and gets its bits below.
    tmp.fd.reset(::openat(dir.get(), tmp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          umaskMode ? 0666 : 0600));
    if (tmp.fd || errno != EEXIST) break;
  }
  if (!tmp.fd) {
    tmp.kept = true;  // nothing was created
    return errno;
  }
  // Best effort: a file system that cannot hold the bits (FAT) still takes
  // the contents, and the file then stays private.
  if (keepOld) {
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      if (::fchown(tmp.fd.get(), st.st_uid, st.st_gid) != 0)
        (void)::fchown(tmp.fd.get(), static_cast<uid_t>(-1), st.st_gid);
    }
    (void)::fchmod(tmp.fd.get(), st.st_mode & 07777);
  } else if (options.mode >= 0) {
    (void)::fchmod(tmp.fd.get(), static_cast<mode_t>(options.mode) & 07777);
  }

  if (int rc = write(tmp.fd.get()); rc != 0) return rc;
  if (::fsync(tmp.fd.get()) != 0) return errno;
  if (tmp.fd.close() != 0) return errno;
  if (::renameat(dir.get(), tmp.name.c_str(), dir.get(), name.c_str()) != 0) return errno;
  tmp.kept = true;
  return 0;
}

int ReplaceFileContents(const std::string& path, std::string_view bytes,
                        const TReplaceOptions& options) {
  return ReplaceFile(
      path, [bytes](int fd) { return WriteAll(fd, bytes); }, options);
}

}  // namespace qv::platform
