/*
 * Creates, fills, lists and removes scratch folders for tests, and redirects the program's
 * configuration folder to one of them. Tree walks go from one open folder descriptor to its
 * children by name, so no path has to be passed whole to the system, and symbolic links inside a
 * tree are treated as entries, not entered. Removal and listing skip what they cannot reach, while
 * creating, reading and writing throw std::runtime_error. The temporary folder object owns its
 * folder and removes it in its destructor; the configuration object holds one and restores the
 * environment variable first.
 */
#include "shell/testsupport/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Fd.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace qv::test {

namespace {
std::string TmpRoot() { return fs::temp_directory_path().string(); }

// Removes `name` in `dirfd` with everything under it, giving folders their
// permissions back first; relative to descriptors, so depth has no limit.
void RemoveTreeAt(int dirfd, const char* name) {
  // The entry itself is examined, not a link's target, so a link to a folder is unlinked and the
  // folder behind it stays. A name that does not exist is silently ignored.
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::fchmodat(dirfd, name, 0700, 0);
    platform::TFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (const platform::TDir d{std::move(fd)}) {
      // All names are collected before anything is removed, because deleting entries during a
      // readdir loop leaves it unspecified which ones are still returned.
      std::vector<std::string> names;
      while (struct dirent* e = ::readdir(d.get())) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      for (const auto& n : names) RemoveTreeAt(d.fd(), n.c_str());
    }
    ::unlinkat(dirfd, name, AT_REMOVEDIR);
  } else {
    ::unlinkat(dirfd, name, 0);
  }
}

// Lists the open folder `fd` under `prefix`; deeper levels are opened
// relative to it, so depth has no limit.
void ListAt(platform::TFd fd, const std::string& prefix, std::vector<std::string>& out) {
  const platform::TDir d(std::move(fd));
  if (!d) return;
  // Subfolders are visited only after this folder has been read to its end, through the descriptor
  // that d still holds open.
  std::vector<std::string> folders;
  while (struct dirent* e = ::readdir(d.get())) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    if (::fstatat(d.fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      out.push_back(prefix + n + "@");
    } else if (S_ISDIR(st.st_mode)) {
      out.push_back(prefix + n + "/");
      folders.push_back(n);
    } else {
      out.push_back(prefix + n);
    }
  }
  for (const auto& n : folders) {
    platform::TFd sub(::openat(d.fd(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub) ListAt(std::move(sub), prefix + n + "/", out);
  }
}
}  // namespace

std::vector<std::string> TreeListing(const std::string& root) {
  std::vector<std::string> out;
  platform::TFd fd(platform::OpenPath(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ListAt(std::move(fd), "", out);
  std::sort(out.begin(), out.end());
  return out;
}

void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

std::string MakeDeepFolders(const std::string& root, int levels, const std::string& name) {
  platform::TFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throw std::runtime_error("cannot open " + root);
  std::string path = root;
  for (int i = 0; i < levels; ++i) {
    // A level that already exists is accepted, so a second call with the same arguments walks the
    // same chain again.
    if (::mkdirat(fd.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
      throw std::runtime_error("mkdirat failed at level " + std::to_string(i));
    // The child is opened relative to the parent before reset replaces the parent's descriptor, so
    // only the current level stays open.
    fd.reset(::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) throw std::runtime_error("openat failed at level " + std::to_string(i));
    path += "/" + name;
  }
  return path;
}

TempDir::TempDir() {
  std::string tmpl = TmpRoot() + "/qvtest-XXXXXX";
  // mkdtemp replaces the X's in the string's own buffer, so tmpl holds the real name afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Write(const std::string& rel, const std::string& bytes) const {
  std::string full = *this / rel;
  // The part before the last slash is the parent: for rel "a/b.txt" this makes path()/a. The slash
  // added by operator/ means one is found even for a plain name.
  platform::MakeDirectories(full.substr(0, full.find_last_of('/')));
  WriteFileBytes(full, bytes);
  return full;
}

std::string TempDir::MakeDir(const std::string& rel) const {
  std::string full = *this / rel;
  platform::MakeDirectories(full);
  return full;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (const platform::TDir d{::opendir(dir.c_str())}) {
    while (struct dirent* e = ::readdir(d.get())) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  const platform::TFd fd(platform::OpenPath(path, O_RDONLY | O_CLOEXEC));
  if (!fd) throw std::runtime_error("cannot read " + path);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // A read interrupted by a signal is repeated; the other errors throw, so a partial content is
    // not returned as if it were whole.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read " + path);
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  const platform::TFd fd(platform::OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) throw std::runtime_error("cannot write " + path);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done until everything is
    // out. An empty string skips the loop and leaves an empty file.
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write " + path);
    done += static_cast<size_t>(n);
  }
}

ScopedConfigDir::ScopedConfigDir() {
  // An unset variable and one set to an empty string are told apart, so that the destructor can
  // restore either state.
  if (const char* o = std::getenv("QUORVA_CONFIG_DIR")) {
    hadOld_ = true;
    old_ = o;
  }
  ::setenv("QUORVA_CONFIG_DIR", dir_.path().c_str(), 1);
}

// This body runs before dir_ is destroyed, so the variable no longer names the folder when it is
// removed.
ScopedConfigDir::~ScopedConfigDir() {
  if (hadOld_) ::setenv("QUORVA_CONFIG_DIR", old_.c_str(), 1);
  else ::unsetenv("QUORVA_CONFIG_DIR");
}

}  // namespace qv::test
