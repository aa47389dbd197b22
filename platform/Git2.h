// libgit2, loaded by its soname the first time a repository is opened, so a
// run that never asks loads nothing for it. One loader for every use: what
// git ignores, and revisions read as a side of a comparison.
#pragma once

#include <git2.h>

#include <memory>
#include <string>

#include "platform/DynLib.h"

namespace qv::platform {

// The calls made, looked up once; `lib` is null (with `error`) when the
// library or one of them is missing.
struct TGit2 {
  std::unique_ptr<TDynLib> lib;
  std::string error;
  decltype(&git_libgit2_init) init = nullptr;
  decltype(&git_error_last) lastError = nullptr;
  decltype(&git_repository_open_ext) open = nullptr;
  decltype(&git_repository_free) free = nullptr;
  decltype(&git_repository_workdir) workdir = nullptr;
  decltype(&git_repository_commondir) commondir = nullptr;
  decltype(&git_repository_path) path = nullptr;
  decltype(&git_repository_odb) odb = nullptr;
  decltype(&git_repository_index) index = nullptr;
  decltype(&git_index_free) indexFree = nullptr;
  decltype(&git_index_get_bypath) byPath = nullptr;
  decltype(&git_index_find_prefix) findPrefix = nullptr;
  decltype(&git_index_entrycount) indexCount = nullptr;
  decltype(&git_index_get_byindex) indexEntry = nullptr;
  decltype(&git_ignore_path_is_ignored) ignored = nullptr;
  decltype(&git_revparse_single) revparse = nullptr;
  decltype(&git_object_peel) peel = nullptr;
  decltype(&git_object_type) objectType = nullptr;
  decltype(&git_object_id) objectId = nullptr;
  decltype(&git_object_free) objectFree = nullptr;
  decltype(&git_commit_time) commitTime = nullptr;
  decltype(&git_tree_lookup) treeLookup = nullptr;
  decltype(&git_tree_free) treeFree = nullptr;
  decltype(&git_tree_entrycount) treeCount = nullptr;
  decltype(&git_tree_entry_byindex) treeEntry = nullptr;
  decltype(&git_tree_entry_name) entryName = nullptr;
  decltype(&git_tree_entry_id) entryId = nullptr;
  decltype(&git_tree_entry_filemode) entryMode = nullptr;
  decltype(&git_tree_entry_bypath) entryByPath = nullptr;
  decltype(&git_tree_entry_free) entryFree = nullptr;
  decltype(&git_odb_read_header) readHeader = nullptr;
  decltype(&git_odb_read) odbRead = nullptr;
  decltype(&git_odb_object_data) odbData = nullptr;
  decltype(&git_odb_object_size) odbSize = nullptr;
  decltype(&git_odb_object_free) odbObjectFree = nullptr;
  decltype(&git_odb_free) odbFree = nullptr;
  decltype(&git_oid_tostr) oidText = nullptr;
};

// Never unloaded nor destroyed: objects held by globals are freed after
// every static.
const TGit2& Git2();

// libgit2's own words for the last failure on this thread.
std::string Git2Error(const TGit2& g);

}  // namespace qv::platform
