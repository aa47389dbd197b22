#include "shell/testsupport/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace qv::test {

namespace {
std::string TmpRoot() { return fs::temp_directory_path().string(); }

// Removes `name` in `dirfd` with everything under it, giving folders their
// permissions back first; relative to descriptors, so depth has no limit.
void RemoveTreeAt(int dirfd, const char* name) {
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::fchmodat(dirfd, name, 0700, 0);
    int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (DIR* d = ::fdopendir(fd)) {
        std::vector<std::string> names;
        while (struct dirent* e = ::readdir(d)) {
          std::string n = e->d_name;
          if (n != "." && n != "..") names.push_back(n);
        }
        for (const auto& n : names) RemoveTreeAt(fd, n.c_str());
        ::closedir(d);
      } else {
        ::close(fd);
      }
    }
    ::unlinkat(dirfd, name, AT_REMOVEDIR);
  } else {
    ::unlinkat(dirfd, name, 0);
  }
}
}  // namespace

void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

std::string MakeDeepFolders(const std::string& root, int levels, const std::string& name) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + root);
  std::string path = root;
  for (int i = 0; i < levels; ++i) {
    if (::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
      ::close(fd);
      throw std::runtime_error("mkdirat failed at level " + std::to_string(i));
    }
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) throw std::runtime_error("openat failed at level " + std::to_string(i));
    fd = next;
    path += "/" + name;
  }
  ::close(fd);
  return path;
}

TempDir::TempDir() {
  std::string tmpl = TmpRoot() + "/qvtest-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  RemoveTree(path_);
}

std::string TempDir::Write(const std::string& rel, const std::string& bytes) const {
  std::string full = *this / rel;
  fs::create_directories(fs::path(full).parent_path());
  WriteFileBytes(full, bytes);
  return full;
}

std::string TempDir::MakeDir(const std::string& rel) const {
  std::string full = *this / rel;
  fs::create_directories(full);
  return full;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedConfigDir::ScopedConfigDir() {
  if (const char* o = std::getenv("QUORVA_CONFIG_DIR")) {
    hadOld_ = true;
    old_ = o;
  }
  ::setenv("QUORVA_CONFIG_DIR", dir_.path().c_str(), 1);
}

ScopedConfigDir::~ScopedConfigDir() {
  if (hadOld_)
    ::setenv("QUORVA_CONFIG_DIR", old_.c_str(), 1);
  else
    ::unsetenv("QUORVA_CONFIG_DIR");
}

}  // namespace qv::test
