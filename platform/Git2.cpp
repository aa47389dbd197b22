/*
 * Loads libgit2 at run time and fills one process-wide table of its functions. The first call of
 * Git2() opens the library, looks up each function by name and starts libgit2; later calls return
 * the same table, a failed load included, as nothing is tried again. Callers must test `lib`
 * before using a pointer.
 */
#include "platform/Git2.h"

#include <mutex>

namespace qv::platform {

namespace {

// F is deduced from the field, so the cast gives the symbol that field's signature. The compiler
// can't check that name and field belong together.
template <class F>
void Find(TGit2& g, F& f, const char* name) {
  f = reinterpret_cast<F>(g.lib->Symbol(name));
  // The first missing name is kept: without git_odb_read and git_odb_free, the error names
  // git_odb_read.
  if (!f && g.error.empty()) g.error = std::string("libgit2 has no ") + name;
}

}  // namespace

const TGit2& Git2() {
  static TGit2& g = *new TGit2;
  static std::once_flag once;
  // Threads arriving during the load wait here until the table is complete.
  std::call_once(once, [] {
    g.lib = TDynLib::Open(QUORVA_LIBGIT2_SONAME, g.error);
    if (!g.lib) return;
    Find(g, g.init, "git_libgit2_init");
    Find(g, g.lastError, "git_error_last");
    Find(g, g.open, "git_repository_open_ext");
    Find(g, g.free, "git_repository_free");
    Find(g, g.workdir, "git_repository_workdir");
    Find(g, g.commondir, "git_repository_commondir");
    Find(g, g.path, "git_repository_path");
    Find(g, g.odb, "git_repository_odb");
    Find(g, g.index, "git_repository_index");
    Find(g, g.indexFree, "git_index_free");
    Find(g, g.byPath, "git_index_get_bypath");
    Find(g, g.findPrefix, "git_index_find_prefix");
    Find(g, g.indexCount, "git_index_entrycount");
    Find(g, g.indexEntry, "git_index_get_byindex");
    Find(g, g.ignored, "git_ignore_path_is_ignored");
    Find(g, g.revparse, "git_revparse_single");
    Find(g, g.peel, "git_object_peel");
    Find(g, g.objectType, "git_object_type");
    Find(g, g.objectId, "git_object_id");
    Find(g, g.objectFree, "git_object_free");
    Find(g, g.commitTime, "git_commit_time");
    Find(g, g.treeLookup, "git_tree_lookup");
    Find(g, g.treeFree, "git_tree_free");
    Find(g, g.treeCount, "git_tree_entrycount");
    Find(g, g.treeEntry, "git_tree_entry_byindex");
    Find(g, g.entryName, "git_tree_entry_name");
    Find(g, g.entryId, "git_tree_entry_id");
    Find(g, g.entryMode, "git_tree_entry_filemode");
    Find(g, g.entryByPath, "git_tree_entry_bypath");
    Find(g, g.entryFree, "git_tree_entry_free");
    Find(g, g.readHeader, "git_odb_read_header");
    Find(g, g.odbRead, "git_odb_read");
    Find(g, g.odbData, "git_odb_object_data");
    Find(g, g.odbSize, "git_odb_object_size");
    Find(g, g.odbObjectFree, "git_odb_object_free");
    Find(g, g.odbFree, "git_odb_free");
    Find(g, g.oidText, "git_oid_tostr");
    // An empty error means every lookup succeeded, so `init` is not null here. It returns a count
    // of starts, hence only a negative result is a failure.
    if (g.error.empty() && g.init() < 0) g.error = "libgit2 did not start";
    if (!g.error.empty()) g.lib.reset();
  });
  return g;
}

std::string Git2Error(const TGit2& g) {
  // Both the record and its message can be null, so a fixed text stands in.
  const git_error* e = g.lastError ? g.lastError() : nullptr;
  return e && e->message ? e->message : "libgit2 failed";
}

}  // namespace qv::platform
