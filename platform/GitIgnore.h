// What git leaves out of a working tree: its .gitignore files,
// .git/info/exclude and core.excludesFile, read by libgit2. The library is
// loaded the first time a repository is opened, so a run that never asks
// loads nothing for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct git_repository;
struct git_index;

namespace qv::platform {

class TGitIgnore {
 public:
  // The rules of the repository whose working tree holds `folder`. Null when
  // it lies in none, or git ignores `folder` itself (`error` empty), or when
  // they cannot be read (`error` says why: libgit2 missing, a broken
  // repository).
  static std::unique_ptr<TGitIgnore> Open(const std::string& folder, std::string& error);
  ~TGitIgnore();
  TGitIgnore(const TGitIgnore&) = delete;
  TGitIgnore& operator=(const TGitIgnore&) = delete;

  // Whether git ignores `name` in the folder `relative` ("a/b", "" for the
  // opened folder itself) as `git status --ignored` does: what the index
  // tracks is never ignored, nor a folder that holds a tracked file.
  bool Ignored(std::string_view relative, std::string_view name, bool isFolder) const;

 private:
  TGitIgnore(git_repository* repo, git_index* index, std::string prefix)
      : repo_(repo), index_(index), prefix_(std::move(prefix)) {}
  git_repository* repo_;
  git_index* index_;
  std::string prefix_;  // the opened folder's place in the working tree, "" or ending in "/"
};

}  // namespace qv::platform
