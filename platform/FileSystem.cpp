#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/Fd.h"
#include "platform/FileTime.h"
#include "platform/FolderAt.h"
#include "platform/FolderPrefetch.h"
#include "platform/PathAt.h"
#include "platform/ReplaceFile.h"

extern char** environ;

namespace qv::platform {

namespace {

uint32_t AttributesOf(std::string_view name, const struct stat& st) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrFolder;
  else if (!S_ISREG(st.st_mode)) a |= kAttrSystem;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') a |= kAttrHidden;
  return a;
}

void Fill(std::string_view name, const struct stat& st, FileStat& out) {
  out.isDir = S_ISDIR(st.st_mode);
  out.size = out.isDir ? 0 : static_cast<int64_t>(st.st_size);
  out.mtime = FileTimeFromTimespec(st.st_mtim);
  out.attributes = AttributesOf(name, st);
  out.device = st.st_dev;
  out.inode = st.st_ino;
}

std::string_view BaseName(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string_view(path) : std::string_view(path).substr(p + 1);
}

// Follows a link from dirfd/name; a dangling one is shown by the link itself.
bool StatAt(int dirfd, const char* name, std::string_view shownName, FileStat& out) {
  struct stat st;
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  out = FileStat{};
  if (S_ISLNK(st.st_mode)) {
    out.isLink = true;
    struct stat target;
    if (fstatat(dirfd, name, &target, 0) == 0) {
      Fill(shownName, target, out);
      return true;
    }
    // Dangling: a file of size 0 with the link's own time.
    out.dangling = true;
    Fill(shownName, st, out);
    out.size = 0;
    out.attributes &= ~(kAttrSystem | kAttrReadOnly);
    return true;
  }
  Fill(shownName, st, out);
  return true;
}

// The C.UTF-8 character classes, whatever the program's own locale is.
locale_t FoldLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

// Reads one letter at s[i]: the case-folded code point of a valid UTF-8
// sequence, or 0x110000 + the byte for a byte that starts none.
uint32_t NextFolded(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return (c >= 'A' && c <= 'Z') ? c + 32u : c;
  }
  int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  uint32_t cp = len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
  bool ok = len > 0 && i + len <= s.size();
  for (int k = 1; ok && k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) ok = false;
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  if (ok) {
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
  }
  if (!ok) {
    ++i;
    return 0x110000u + c;
  }
  i += len;
  locale_t loc = FoldLocale();
  return loc ? static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp;
}

// False with errno set when the folder part of a long path cannot be reached.
bool Reached(const TPathAt& at) {
  if (!at.ok()) errno = at.error();
  return at.ok();
}

}  // namespace

bool StatPath(const std::string& path, FileStat& st) {
  TPathAt at(path);
  return Reached(at) && StatAt(at.dir(), at.name(), BaseName(path), st);
}

std::vector<FolderId> FolderAncestry(const std::string& path) {
  std::vector<FolderId> out;
  TFd fd(OpenPath(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  while (fd) {
    struct stat st;
    if (fstat(fd.get(), &st) != 0) break;
    const FolderId id(st.st_dev, st.st_ino);
    if (!out.empty() && out.back() == id) break;  // the root is its own parent
    out.push_back(id);
    fd.reset(openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return out;
}

bool ReadFolder(const std::string& path, std::vector<FolderItem>& out) {
  return ReadFolderAt(AT_FDCWD, path, out, nullptr, nullptr);
}

namespace {
bool gIgnoreEntryTypes = false;
}  // namespace

void IgnoreEntryTypes(bool ignore) { gIgnoreEntryTypes = ignore; }

bool ReadFolderAt(int dirfd, const std::string& path, std::vector<FolderItem>& out, FileStat* self,
                  TFd* keep) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  TFd fd(dirfd == AT_FDCWD ? OpenPath(path, flags) : ::openat(dirfd, path.c_str(), flags));
  if (!fd) return false;
  if (self) {
    // The open folder itself: no second walk along its path.
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return false;
    *self = FileStat{};
    Fill(BaseName(path), st, *self);
  }
  // getdents64 rather than a DIR stream, so the folder stays open for the
  // caller to open the folders inside it from. The names come first, then
  // their metadata.
  std::vector<FolderItem> items;
  std::vector<unsigned char> types;
  alignas(8) char buf[32768];
  for (;;) {
    const ssize_t n = getdents64(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // as readdir: an error ends the listing
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      items.emplace_back().name = name;
      types.push_back(gIgnoreEntryTypes ? static_cast<unsigned char>(DT_UNKNOWN) : d->d_type);
    }
  }
  // Whether item i is still there, with its metadata.
  auto look = [&](size_t i) {
    FolderItem& item = items[i];
    // The entry's type spares the first of a link's two looks; without one
    // (DT_UNKNOWN), or for any other kind, the name is looked at as it is.
    if (types[i] == DT_LNK) {
      struct stat target;
      if (fstatat(fd.get(), item.name.c_str(), &target, 0) == 0) {
        item.st.isLink = true;
        Fill(item.name, target, item.st);
        return true;
      }
    }
    return StatAt(fd.get(), item.name.c_str(), item.name, item.st);
  };
  std::vector<char> there(items.size(), 0);
  // A large folder is looked at by a few threads at once: a look costs a
  // search of the folder's names in the kernel, which is most of the time.
  constexpr size_t kLooksEach = 2048;
  const auto threads =
      std::min<size_t>({4, static_cast<size_t>(UsableProcessors()), items.size() / kLooksEach});
  if (threads > 1) {
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t from; (from = next.fetch_add(kLooksEach / 4)) < items.size();)
        for (size_t i = from; i < std::min(items.size(), from + kLooksEach / 4); ++i) there[i] = look(i);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (auto& h : helpers) h.join();
  } else {
    for (size_t i = 0; i < items.size(); ++i) there[i] = look(i);
  }
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (there[i] && kept++ != i) items[kept - 1] = std::move(items[i]);
  items.resize(kept);
  if (out.empty()) {
    out.swap(items);
  } else {
    out.reserve(out.size() + items.size());
    for (auto& item : items) out.push_back(std::move(item));
  }
  if (keep) *keep = std::move(fd);
  return true;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  // Identical leading bytes fold alike: start after the last plain ASCII one
  // among them, where a letter begins in both names.
  const size_t n = std::min(a.size(), b.size());
  size_t k = 0;
  while (k < n && a[k] == b[k]) ++k;
  while (k > 0 && static_cast<unsigned char>(a[k - 1]) >= 0x80) --k;
  size_t i = k, j = k;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if ((ca | cb) < 0x80) {  // both plain ASCII
      if (ca >= 'A' && ca <= 'Z') ca += 32;
      if (cb >= 'A' && cb <= 'Z') cb += 32;
      if (ca != cb) return ca < cb ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    uint32_t fa = NextFolded(a, i), fb = NextFolded(b, j);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int CompareNames(std::string_view a, std::string_view b) {
  int r = CompareNoCase(a, b);
  if (r != 0) return r;
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool MatchMask(std::string_view mask, std::string_view name) {
  if (mask == "*.*" || mask == "*") return true;
  // Iterative wildcard match with one backtrack point for the last "*".
  size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
      continue;
    }
    if (m < mask.size()) {
      size_t m2 = m, n2 = n;
      bool ok;
      if (mask[m] == '?') {
        NextFolded(name, n2);
        ++m2;
        ok = true;
      } else {
        ok = NextFolded(mask, m2) == NextFolded(name, n2);
      }
      if (ok) {
        m = m2;
        n = n2;
        continue;
      }
    }
    if (starM == std::string_view::npos) return false;
    m = starM + 1;
    NextFolded(name, starN);
    n = starN;
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // "name.*" also matches "name" without a dot, as the classic find does.
  if (m + 2 == mask.size() && mask[m] == '.' && mask[m + 1] == '*') return true;
  return m == mask.size();
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  TPathAt at(path);
  struct stat st;
  if (!Reached(at) || fstatat(at.dir(), at.name(), &st, 0) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode_t want = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (want == mode) return true;
  return fchmodat(at.dir(), at.name(), want, 0) == 0;
}

bool SetModTime(const std::string& path, int64_t utcFileTime) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = TimespecFromFileTime(utcFileTime);
  TPathAt at(path);
  return Reached(at) && utimensat(at.dir(), at.name(), times, 0) == 0;
}

bool FileExists(const std::string& path) {
  TPathAt at(path);
  struct stat st;
  return Reached(at) && fstatat(at.dir(), at.name(), &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

bool CopyData(int in, int out, off_t size) {
  // The kernel copy first; plain reads and writes where it is not offered.
  off_t done = 0;
  bool kernel = true;
  while (kernel && done < size) {
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - done), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
        kernel = false;
        break;
      }
      return false;
    }
    if (n == 0) break;  // the source became shorter; what is left is copied below
    done += n;
  }
  // Whatever the kernel copy left (or the whole file without it), and any
  // growth since the size was taken.
  std::vector<char> buf(1 << 17);
  for (;;) {
    ssize_t r = read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return true;
    if (int e = WriteAll(out, std::string_view(buf.data(), static_cast<size_t>(r))); e != 0) {
      errno = e;
      return false;
    }
  }
}

}  // namespace

namespace {

// Copies the open regular file `in` (described by `st`) to `name` of `dir`.
bool CopyOpenFile(int in, const struct stat& st, int dir, const std::string& name) {
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  // The copy takes the source's bits and replaces a link at the target
  // itself, never the file it points to. A read-only target is replaced
  // like any other: that was asked about before.
  TReplaceOptions options;
  options.mode = static_cast<int>(st.st_mode & 07777);
  options.replaceLink = true;
  options.refuseReadOnly = false;
  const int e = ReplaceFileAt(
      dir, name,
      [&](int out) {
        if (!CopyData(in, out, st.st_size)) return errno;
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        return futimens(out, times) == 0 ? 0 : errno;
      },
      options);
  errno = e;
  return e == 0;
}

// A regular file opened for copying: never a FIFO that would wait for a
// writer, nor a device.
bool CheckCopySource(const TFd& in, struct stat& st) {
  if (!in) return false;
  int e = 0;
  if (fstat(in.get(), &st) != 0) e = errno;
  else if (!S_ISREG(st.st_mode)) e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  errno = e;
  return e == 0;
}

}  // namespace

bool CopyFileSafe(const std::string& source, const std::string& target) {
  struct stat st;
  TFd in(OpenRegularFile(source, st));
  if (!in) return false;
  std::string dirPart = ".", name = target;
  if (const size_t slash = target.rfind('/'); slash != std::string::npos) {
    dirPart = slash == 0 ? std::string("/") : target.substr(0, slash);
    name = target.substr(slash + 1);
  }
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  TFd dir(OpenPath(dirPart, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return dir && CopyOpenFile(in.get(), st, dir.get(), name);
}

bool CopyFileAt(int srcDir, const std::string& srcName, bool followLink, int dstDir,
                const std::string& dstName) {
  // The type first: opening a pipe would release a writer waiting on it.
  struct stat pre;
  if (fstatat(srcDir, srcName.c_str(), &pre, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(pre.st_mode)) {
    errno = S_ISDIR(pre.st_mode) ? EISDIR : S_ISLNK(pre.st_mode) ? ELOOP : EINVAL;
    return false;
  }
  TFd in(openat(srcDir, srcName.c_str(),
                O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW)));
  struct stat st;
  if (!CheckCopySource(in, st)) return false;
  return CopyOpenFile(in.get(), st, dstDir, dstName);
}

bool KeepUnderSecondName(const std::string& from, const std::string& to) {
  {
    TPathAt src(from), dst(to);
    if (!Reached(src) || !Reached(dst)) return false;
    if (linkat(src.dir(), src.name(), dst.dir(), dst.name(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST || errno == ENOENT || errno == ENOTDIR) return false;
  }
  struct stat st;
  TPathAt dst(to);
  if (Reached(dst) && fstatat(dst.dir(), dst.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return CopyFileSafe(from, to);
}

bool MakeFolder(const std::string& path) {
  TPathAt at(path);
  return Reached(at) && mkdirat(at.dir(), at.name(), 0777) == 0;
}

bool IsSymbolicLink(const std::string& path) {
  TPathAt at(path);
  struct stat st;
  return Reached(at) && fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode);
}

bool RemoveFile(const std::string& path) {
  TPathAt at(path);
  return Reached(at) && unlinkat(at.dir(), at.name(), 0) == 0;
}

bool RemoveDirectory(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  TPathAt at(p);
  if (!Reached(at)) return false;
  struct stat st;
  if (fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return unlinkat(at.dir(), at.name(), 0) == 0;
  return unlinkat(at.dir(), at.name(), AT_REMOVEDIR) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  TPathAt src(from), dst(to);
  if (!Reached(src) || !Reached(dst)) return false;
  if (renameat2(src.dir(), src.name(), dst.dir(), dst.name(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: check, then rename.
  struct stat st;
  if (fstatat(dst.dir(), dst.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(src.dir(), src.name(), dst.dir(), dst.name()) == 0;
}

namespace {

// The file a program name stands for, looked up in PATH as a shell does: the
// first executable file, else the first file found that cannot be run (so the
// start fails with that file's own error), else ENOENT. A folder on PATH that
// cannot be searched is passed over like one without the program: execvp
// would answer EACCES for a program that is nowhere at all.
bool FindProgram(const std::string& name, std::string& file) {
  if (name.find('/') != std::string::npos) {
    file = name;
    return true;
  }
  std::string path;
  if (const char* env = getenv("PATH")) {
    path = env;
  } else {
    path.resize(confstr(_CS_PATH, nullptr, 0));
    if (!path.empty()) path.resize(confstr(_CS_PATH, path.data(), path.size()) - 1);
  }
  std::string notRunnable;
  for (size_t start = 0; !name.empty();) {
    const size_t end = path.find(':', start);
    const std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      if (faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0) {
        file = candidate;
        return true;
      }
      if (notRunnable.empty()) notRunnable = candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (notRunnable.empty()) {
    errno = ENOENT;
    return false;
  }
  file = notRunnable;
  return true;
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    errno = EINVAL;
    return false;
  }
  // Looked up before forking: the child of a threaded program may not
  // allocate.
  std::string program;
  if (!FindProgram(argv[0], program)) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The program is started by an intermediate child that exits at once, so
  // nothing is left to reap; a pipe closed on exec tells whether it started.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  TFd readEnd(fds[0]), writeEnd(fds[1]);
  pid_t mid = fork();
  if (mid < 0) return false;
  if (mid == 0) {
    readEnd.reset();
    setsid();
    pid_t child = fork();
    if (child == 0) {
      signal(SIGPIPE, SIG_DFL);
      // A path: execvp only adds running a script without "#!" by the shell.
      execvp(program.c_str(), args.data());
      int e = errno;
      ssize_t w = write(writeEnd.get(), &e, sizeof e);
      (void)w;
      _exit(127);
    }
    if (child < 0) {
      int e = errno;
      ssize_t w = write(writeEnd.get(), &e, sizeof e);
      (void)w;
    }
    _exit(0);
  }
  writeEnd.reset();  // the read below ends when the program started
  int status = 0;
  while (waitpid(mid, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = read(readEnd.get(), &err, sizeof err)) < 0 && errno == EINTR) {
  }
  readEnd.reset();
  if (n == static_cast<ssize_t>(sizeof err)) {
    errno = err;
    return false;
  }
  return true;
}

int OpenUnnamedTemporary(std::string& folder) {
  const char* tmp = std::getenv("TMPDIR");
  folder = tmp && *tmp ? tmp : "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = folder + "/quorva-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  return fd;
}

}  // namespace qv::platform
