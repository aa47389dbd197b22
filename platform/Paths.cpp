/*
 * Answers questions about paths and creates missing folders. AbsolutePath works on the text alone,
 * apart from asking for the working folder; ExistingAncestor climbs from its result to something
 * that exists. MountPointOf and FreeBytes start there, so they also answer for a path not created
 * yet.
 */
#include "platform/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/PathAt.h"

namespace qv::platform {

bool IsDirectory(const std::string& path) {
  if (path.empty()) return false;
  TPathAt at(path);
  struct stat st;
  return at.ok() && ::fstatat(at.dir(), at.name(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  TPathAt at(path);
  struct stat st;
  return at.ok() && ::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    // Allocated by the C library: a working folder may be deeper than PATH_MAX.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    // When getcwd fails "/" stands in; the doubled slash this makes vanishes below, where empty
    // segments are dropped.
    full = std::string(cwd ? cwd.get() : "/") + "/" + full;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  // For example "/a/./b/../c/" leaves the parts a and c, so the answer is "/a/c"; a ".." at the
  // root is dropped.
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string seg = full.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string FileNamePart(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

namespace {
// The nearest ancestor of `path` (itself included) that exists.
std::string ExistingAncestor(const std::string& path) {
  std::string p = AbsolutePath(path);
  // AbsolutePath guarantees a leading slash, so each pass drops one name and the loop ends at "/"
  // at the latest.
  while (p != "/" && !PathExists(p)) {
    size_t s = p.rfind('/');
    p = s == 0 ? "/" : p.substr(0, s);
  }
  return p;
}
}  // namespace

std::string MountPointOf(const std::string& path) {
  if (path.empty()) return {};
  std::string p = ExistingAncestor(path);
  struct stat st;
  if (!StatAnyPath(p, st)) return "/";
  dev_t dev = st.st_dev;
  // From /mnt/usb/x the climb reaches /mnt/usb and stops there when /mnt lies on another device.
  while (p != "/") {
    size_t s = p.rfind('/');
    std::string parent = s == 0 ? "/" : p.substr(0, s);
    struct stat pst;
    if (!StatAnyPath(parent, pst) || pst.st_dev != dev) break;
    p = parent;
  }
  return p;
}

double FreeBytes(const std::string& path) {
  if (path.empty()) return 0;
  TFd fd(OpenPath(ExistingAncestor(path), O_PATH | O_CLOEXEC));
  struct statvfs vfs;
  if (!fd || ::fstatvfs(fd.get(), &vfs) != 0) return 0;
  // f_bavail counts blocks of f_frsize bytes; multiplying as doubles avoids the overflow an
  // integer product could have.
  return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return AbsolutePath(".");
  std::string exe(buf, static_cast<size_t>(n));
  size_t s = exe.rfind('/');
  return s == 0 ? "/" : exe.substr(0, s);
}

std::string ConfigDir() {
  if (const char* d = std::getenv("QUORVA_CONFIG_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/quorva";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    struct passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.config/quorva";
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  size_t s = path.find_last_of('/');
  // Parents are made first: for "a/b/" the call for "a/b" creates the folder, and mkdirat then
  // answers EEXIST for the path itself.
  if (s != std::string::npos && s > 0 && !MakeDirectories(path.substr(0, s))) return false;
  TPathAt at(path);
  if (!at.ok()) {
    errno = at.error();
    return false;
  }
  // EEXIST also covers a folder another process made meanwhile; IsDirectory tells it from a file
  // of that name.
  if (::mkdirat(at.dir(), at.name(), 0777) == 0 || errno == EEXIST) return IsDirectory(path);
  return false;
}

}  // namespace qv::platform
