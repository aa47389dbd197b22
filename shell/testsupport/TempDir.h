// Temporary folders and small file helpers for tests.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

// A fresh folder removed with everything in it (permissions restored first)
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes `bytes` to rel, creating parent folders; returns the full path.
  std::string Write(const std::string& rel, const std::string& bytes) const;
  std::string MakeDir(const std::string& rel) const;

 private:
  std::string path_;
};

// Removes a file or a whole tree (permissions restored first), at any depth.
void RemoveTree(const std::string& path);
// Makes `levels` nested folders named `name` under `root` (a short path) and
// returns the deepest one's path, which may be far longer than PATH_MAX.
std::string MakeDeepFolders(const std::string& root, int levels, const std::string& name);

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> NamesIn(const std::string& dir);
// Everything below `root`, at any depth, as sorted paths relative to it:
// folders end in "/", symbolic links in "@" (never followed).
std::vector<std::string> TreeListing(const std::string& root);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Points QUORVA_CONFIG_DIR at a private folder for the object's lifetime.
class ScopedConfigDir {
 public:
  ScopedConfigDir();
  ~ScopedConfigDir();
  const std::string& path() const { return dir_.path(); }
  std::string IniPath() const { return dir_.path() + "/QUORVA32.INI"; }

 private:
  TempDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace qv::test
