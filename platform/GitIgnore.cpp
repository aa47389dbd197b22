#include "platform/GitIgnore.h"

#include <limits.h>
#include <stdlib.h>

#include "platform/Git2.h"

namespace qv::platform {

namespace {

std::string LastError(const TGit2& g) { return Git2Error(g); }

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

std::unique_ptr<TGitIgnore> TGitIgnore::Open(const std::string& folder, std::string& error) {
  error.clear();
  const TGit2& g = Git2();
  if (!g.lib) {
    error = g.error;
    return nullptr;
  }
  git_repository* repo = nullptr;
  const int rc = g.open(&repo, folder.c_str(), 0, nullptr);
  if (rc == GIT_ENOTFOUND) return nullptr;
  if (rc < 0) {
    error = LastError(g);
    return nullptr;
  }
  // A bare repository has no working tree to leave anything out of.
  const char* workdir = g.workdir(repo);
  const std::string top = workdir ? RealPath(workdir) : std::string();
  const std::string self = RealPath(folder);
  std::string prefix;
  if (top.empty() || self.compare(0, top.size(), top) != 0 ||
      (self.size() > top.size() && self[top.size()] != '/' && top != "/")) {
    g.free(repo);
    return nullptr;
  }
  if (self.size() > top.size()) prefix = self.substr(top == "/" ? 1 : top.size() + 1) + "/";
  // A base that git ignores as a whole would show nothing at all: it is
  // compared whole instead.
  int whole = 0;
  if (!prefix.empty() &&
      (g.ignored(&whole, repo, prefix.substr(0, prefix.size() - 1).c_str()) < 0 || whole)) {
    g.free(repo);
    return nullptr;
  }
  git_index* index = nullptr;
  if (g.index(&index, repo) < 0) index = nullptr;  // no index: nothing is tracked
  return std::unique_ptr<TGitIgnore>(new TGitIgnore(repo, index, std::move(prefix)));
}

TGitIgnore::~TGitIgnore() {
  const TGit2& g = Git2();
  if (index_) g.indexFree(index_);
  g.free(repo_);
}

bool TGitIgnore::Ignored(std::string_view relative, std::string_view name, bool isFolder) const {
  const TGit2& g = Git2();
  std::string path = prefix_;
  if (!relative.empty()) {
    path += relative;
    path += '/';
  }
  path += name;
  // libgit2 tells a folder by looking at the disk.
  int ignored = 0;
  if (g.ignored(&ignored, repo_, path.c_str()) < 0 || !ignored) return false;
  if (!index_) return true;
  if (isFolder) {
    path += '/';
    size_t at = 0;
    return g.findPrefix(&at, index_, path.c_str()) != 0;
  }
  return g.byPath(index_, path.c_str(), 0) == nullptr;
}

}  // namespace qv::platform
