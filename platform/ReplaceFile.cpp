#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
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
// `lock` shares the temporary's open file and so its flock: it outlives the
// checked close of `fd`, so that no cleanup can take the file before the
// rename.
struct TPending {
  int dir;
  std::string name;
  TFd fd;
  TFd lock;
  bool kept = false;
  ~TPending() {
    if (!kept) ::unlinkat(dir, name.c_str(), 0);
  }
};

constexpr size_t kSuffixLength = 19;  // "." before; ".", 16 hex digits, "~" after

// Ties the random part to the name part, so that a user's file shaped like a
// temporary is all but never taken for one (FNV-1a).
uint32_t NameCheck(std::string_view namePart, uint32_t random) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](std::string_view bytes) {
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 0x100000001b3ull;
    }
  };
  mix("quorva temporary");
  mix(namePart);
  char r[4] = {static_cast<char>(random >> 24), static_cast<char>(random >> 16),
               static_cast<char>(random >> 8), static_cast<char>(random)};
  mix(std::string_view(r, sizeof r));
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool ParseHex32(std::string_view digits, uint32_t& out) {
  out = 0;
  for (char c : digits) {
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else return false;
    out = out << 4 | d;
  }
  return true;
}

// Follows the links at `name` in `dir` to the file they name, moving `dir`
// on to the folder of each link's target; a link whose file does not exist
// yet ends there, and that file is the one written. `st` and `exists`
// describe what is at the final name.
int FollowLinks(TFd& dir, std::string& name, bool replaceLink, struct stat& st, bool& exists) {
  exists = false;
  for (int hops = 0;; ++hops) {
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      return 0;
    }
    exists = true;
    if (!S_ISLNK(st.st_mode) || replaceLink) return 0;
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
}

// The folder itself is the lock that closes the gap between a temporary's
// creation and its own lock: a writer holds it shared across that gap, a
// cleanup exclusively while it looks. A writer waits for a cleanup at most a
// few seconds and then goes on: only a program other than this one could
// hold the folder that long.
void LockFolderShared(int lockFd) {
  for (int tries = 0; tries < 3000; ++tries) {
    if (::flock(lockFd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    const struct timespec ms = {0, 1000000};
    ::nanosleep(&ms, nullptr);
  }
}

// Cleans `folderFd`; false when it could not look (no read access, a
// cleanup or a writer's creation going on), so a later write tries again.
bool CleanFolder(int folderFd, int& removed) {
  TDir list(TFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!list || ::flock(list.fd(), LOCK_EX | LOCK_NB) != 0) return false;
  const uid_t me = ::geteuid();
  while (const struct dirent* e = ::readdir(list.get())) {
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    if (!IsTemporaryName(e->d_name)) continue;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Read and write where allowed: a lock over NFS needs the file open for writing.
    TFd file(::openat(list.fd(), e->d_name, O_RDWR | flags));
    if (!file) file.reset(::openat(list.fd(), e->d_name, O_RDONLY | flags));
    struct stat st, now;
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me ||
        st.st_nlink != 1)
      continue;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its writer is alive
    if (::fstatat(list.fd(), e->d_name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino)
      continue;
    if (::unlinkat(list.fd(), e->d_name, 0) == 0) ++removed;
  }
  return true;
}

// A folder by device, inode and birth time (where the file system keeps
// one), so that a folder made where a removed one was is a new folder.
using TFolderKey = std::array<uint64_t, 4>;

bool KeyOf(int folderFd, TFolderKey& key) {
  struct statx sx;
  if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return false;
  const bool born = (sx.stx_mask & STATX_BTIME) != 0;
  key = {static_cast<uint64_t>(sx.stx_dev_major) << 32 | sx.stx_dev_minor, sx.stx_ino,
         born ? static_cast<uint64_t>(sx.stx_btime.tv_sec) : 0, born ? sx.stx_btime.tv_nsec : 0};
  return true;
}

// The first write in a folder in this run cleans it, and the first after
// an hour again (a long run outlives other copies of the program killed
// meanwhile); other writes cost a look-up. The record is bounded: past its
// size it starts again.
void CleanOnFirstWrite(int folderFd) {
  using TClock = std::chrono::steady_clock;
  static std::mutex mutex;
  static std::map<TFolderKey, TClock::time_point> cleaned;
  constexpr size_t kMaxFolders = 65536;
  constexpr auto kCleanAgainAfter = std::chrono::hours(1);
  TFolderKey key;
  if (!KeyOf(folderFd, key)) return;
  const TClock::time_point now = TClock::now();
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto seen = cleaned.find(key);
    if (seen != cleaned.end() && now - seen->second < kCleanAgainAfter) return;
  }
  int removed = 0;
  if (!CleanFolder(folderFd, removed)) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (cleaned.size() >= kMaxFolders) cleaned.clear();
  cleaned[key] = now;
}

// Best effort: a file system that cannot hold the bits (FAT) still takes
// the contents, and the file then stays private.
void GiveBits(int fd, bool keepOld, const struct stat& old, int mode) {
  if (keepOld) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    (void)::fchmod(fd, old.st_mode & 07777);
  } else if (mode >= 0) {
    (void)::fchmod(fd, static_cast<mode_t>(mode) & 07777);
  }
}

// A file without a name in the folder, or none where the file system (or
// a missing /proc, through which it is linked) does not allow it.
TFd OpenUnnamed(int dirFd, mode_t mode) {
  static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
  if (!canLink) return TFd();
  return TFd(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
}

// Gives the complete unnamed file `fd` the name `name` in `dirFd`: linked
// there when nothing is, else linked to a temporary name renamed over the
// old file. 0 or an errno value; nothing is left named on failure.
int LinkIntoPlace(int fd, int dirFd, const std::string& name, bool exists, size_t nameMax) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (!exists) {
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return errno;  // else made meanwhile: replaced as any old file
  }
  std::string tmp;
  for (int attempt = 0;; ++attempt) {
    tmp = TemporaryNameFor(name, nameMax);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == 63) return errno;
  }
  if (::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(dirFd, tmp.c_str(), 0);
    return err;
  }
  return 0;
}

}  // namespace

std::string TemporaryNameFor(std::string_view name, size_t nameMax) {
  thread_local std::mt19937_64 rng(std::random_device{}() ^ static_cast<uint64_t>(::getpid()));
  const size_t room = nameMax > kSuffixLength ? nameMax - kSuffixLength : 0;
  size_t keep = name.size() < room ? name.size() : room;
  // Cut before a letter, not inside its UTF-8 sequence.
  if (keep < name.size())
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  const std::string_view part = name.substr(0, keep);
  const auto random = static_cast<uint32_t>(rng());
  char suffix[24];
  snprintf(suffix, sizeof suffix, ".%08x%08x~", random, NameCheck(part, random));
  return "." + std::string(part) + suffix;
}

bool IsTemporaryName(std::string_view n) {
  if (n.size() < kSuffixLength || n.front() != '.' || n.back() != '~') return false;
  const size_t dot = n.size() - 18;
  if (n[dot] != '.') return false;
  uint32_t random, check;
  if (!ParseHex32(n.substr(dot + 1, 8), random) || !ParseHex32(n.substr(dot + 9, 8), check))
    return false;
  return NameCheck(n.substr(1, dot - 1), random) == check;
}

int RemoveStaleTemporaries(int folderFd) {
  int removed = 0;
  CleanFolder(folderFd, removed);
  return removed;
}

int ResolveReplaceTarget(int folderFd, const std::string& name, TFd& dir, std::string& finalName) {
  if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
  TFd at(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
  if (!at) return errno;
  std::string n = name;
  struct stat st;
  bool exists;
  if (int e = FollowLinks(at, n, false, st, exists); e != 0) return e;
  dir = std::move(at);
  finalName = std::move(n);
  return 0;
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
  if (options.checkFolder) {
    struct stat st;
    if (::fstat(dir.get(), &st) != 0) return errno;
    if (st.st_dev != options.folderDevice || st.st_ino != options.folderInode) return ESTALE;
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

  struct stat st;
  bool exists;
  if (int e = FollowLinks(dir, name, options.replaceLink, st, exists); e != 0) return e;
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
  // Leftovers of writers killed earlier go first: they may hold the room
  // this write needs.
  CleanOnFirstWrite(dir.get());
  if (options.unnamedTemporary) {
    TFd unnamed = OpenUnnamed(dir.get(), umaskMode ? 0666 : 0600);
    if (unnamed) {
      // Locked from the start, so that no cleanup takes the short-lived
      // name of a replacement while it exists.
      (void)::flock(unnamed.get(), LOCK_EX | LOCK_NB);
      GiveBits(unnamed.get(), keepOld, st, options.mode);
      if (int rc = write(unnamed.get()); rc != 0) return rc;
      if (::fsync(unnamed.get()) != 0) return errno;
      if (int rc = LinkIntoPlace(unnamed.get(), dir.get(), name, exists, static_cast<size_t>(nameMax));
          rc != 0)
        return rc;
      return unnamed.close() != 0 ? errno : 0;
    }
  }
  TFd folderLock(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderLock) LockFolderShared(folderLock.get());
  TPending tmp{dir.get(), std::string(), TFd(), TFd()};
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
  // Held until the temporary is renamed or removed: the sign to any cleanup
  // that its writer is alive.
  (void)::flock(tmp.fd.get(), LOCK_EX | LOCK_NB);
  tmp.lock.reset(::fcntl(tmp.fd.get(), F_DUPFD_CLOEXEC, 0));
  folderLock.reset();
  GiveBits(tmp.fd.get(), keepOld, st, options.mode);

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
