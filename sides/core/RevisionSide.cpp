/*
 * Reads one git revision, or the index, into memory and lists it as a read-only folder tree. Read
 * opens the repository, builds a temporary tree of TNode from the commit's trees or the index
 * entries, lets ResolveLinks replace links by the files they lead to, and has LayOut flatten the
 * result into records and one string of names. Each listed folder then has a TRevisionMechanism
 * holding a record number and a share of that one image, so listing needs no further git calls.
 * File contents are fetched from the object database on demand, under the image's lock.
 */
#include "sides/core/RevisionSide.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "folders/core/EntryCompare.h"
#include "folders/core/FoldMech.h"
#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Git2.h"
#include "platform/Paths.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"

namespace qv {

namespace {

using platform::Git2;
using platform::TGit2;

// What the checksum methods return, after a warning, for a file whose blob could not be read.
constexpr uint32_t kUnreadable = 0xFFFFFFFFu;
constexpr std::string_view kIndex = ":index";

// Kept beside the folder flag, not instead of it: a submodule is a folder with kSubmodule. Once
// ResolveLinks has run, kLinkText is left only on links that could not be followed to a file.
enum : uint8_t { kPlain, kExecutable, kLinkText, kSubmodule };

// A place split into its parts once its repository has opened.
struct TPlace {
  std::string repo;  // as the user wrote it
  std::string rest;  // what follows "@"
};

// The first "@" whose left part is a folder git opens as a repository by
// itself (its working tree's top or its git folder; no search upwards, so a
// folder name with "@" in it is never cut short). Null when there is none.
git_repository* OpenRepositoryOf(const std::string& place, TPlace& parts) {
  // For "/a@b/repo@main" the first "@" gives "/a", which is passed over unless it is itself a
  // repository, and the second gives "/a@b/repo" with the rest "main". Later "@" signs stay in the
  // rest, so "repo@HEAD@{1}" asks for "HEAD@{1}". The caller owns the repository returned.
  const TGit2& g = Git2();
  if (!g.lib) return nullptr;
  for (size_t at = place.find('@'); at != std::string::npos; at = place.find('@', at + 1)) {
    // Both halves must hold something: neither "@main" nor "repo@" can name a revision.
    if (at == 0 || at + 1 >= place.size()) continue;
    const std::string repo = place.substr(0, at);
    if (!platform::IsDirectory(repo)) continue;
    git_repository* r = nullptr;
    if (g.open(&r, repo.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0) continue;
    parts.repo = repo;
    parts.rest = place.substr(at + 1);
    return r;
  }
  return nullptr;
}

std::string OidText(const git_oid& oid) {
  char text[GIT_OID_HEXSZ + 1];
  Git2().oidText(text, sizeof text, &oid);
  return text;
}

// Commit times are UTC seconds since 1970; listings want local file time, so the seconds are
// scaled to file time units and moved to that scale's origin before the zone is applied.
int64_t FileTimeOfSeconds(int64_t seconds) {
  return platform::UtcToLocalFileTime(platform::kUnixEpochFileTime +
                                      seconds * platform::kFileTimeUnitsPerSecond);
}

// One name of the tree while it is read, before it is laid out.
struct TNode {
  std::string name;
  bool folder = false;
  uint8_t mode = kPlain;
  uint64_t size = 0;
  git_oid oid{};
  std::vector<TNode> kids;
  std::string linkTarget;  // a link's text, while links are resolved
};

}  // namespace

// ---- the image -----------------------------------------------------------------

class TRevisionImage : public TSideStore {
 public:
  // Records stand in preorder, a folder directly before everything below it. For a root holding
  // folder "sub" (with "x") and file "a", the records are root, sub, x, a with ends 4, 3, 3, 4:
  // going from 1 to its end, 3, steps over sub's contents to its sibling.
  struct TRecord {
    uint32_t nameOff;
    uint32_t nameLen;
    uint32_t end;  // index past the last record below this one
    uint8_t isFolder;
    uint8_t mode;
    uint64_t size;
    git_oid oid;
  };

  // Read stores both handles in the image as soon as it has them, so this also releases them when
  // Read gives up halfway. The object database came from the repository and is released before it.
  ~TRevisionImage() override {
    const TGit2& g = Git2();
    if (odb_) g.odbFree(odb_);
    if (repo_) g.free(repo_);
  }

  // Reads the place; null with the reason when it cannot be.
  static std::shared_ptr<TRevisionImage> Read(const std::string& place, std::string& error);
  // A side that lists nothing, for a place that could not be read.
  static std::shared_ptr<TRevisionImage> Empty(const std::string& place) {
    auto img = std::make_shared<TRevisionImage>();
    img->place_ = place;
    img->rev_ = place;
    // The root record alone, its end at 1, so a walk over its children stops before it starts.
    // repoName_ stays empty, which Describe and Caption take as the sign to show just the place.
    img->records_.push_back(TRecord{0, 0, 1, 1, kPlain, 0, git_oid{}});
    return img;
  }

  TSideKind Kind() const override { return TSideKind::Revision; }
  const std::string& Place() const override { return place_; }
  std::string Describe() const override {
    if (repoName_.empty()) return "the revision " + place_;
    if (index_) return "the index of " + repoName_;
    return "the revision " + rev_ + " of " + repoName_;
  }
  std::string Caption(const std::string& shown) const override {
    if (repoName_.empty()) return shown;
    std::string when = FormatFileTime(time_);
    while (!when.empty() && when.back() == ' ') when.pop_back();
    if (index_) return shown + " (git index written " + when + "; every file shows that time)";
    return shown + " (git commit " + commit_.substr(0, 12) + " of " + when +
           "; every file shows the commit's time)";
  }
  // Entries carry the one time of the commit or index, not times of their own.
  bool KeepsTimes() const override { return false; }

  size_t Count() const { return records_.size(); }
  const TRecord& Record(uint32_t i) const { return records_[i]; }
  // The view is made before the substr, so the result points into names_ and not into a temporary
  // string. It stays valid as long as the image does, since names_ grows only in LayOut.
  std::string_view Name(uint32_t i) const {
    return std::string_view(names_).substr(records_[i].nameOff, records_[i].nameLen);
  }
  // Looks at direct children only, hopping from end to end over what lies below them. A name that
  // is absent gives Count(), which is no valid index, so callers must compare before using Record.
  uint32_t Child(uint32_t folder, std::string_view name, bool isFolder) const {
    const uint32_t end = records_[folder].end;
    for (uint32_t i = folder + 1; i < end; i = records_[i].end)
      if ((records_[i].isFolder != 0) == isFolder && Name(i) == name) return i;
    return static_cast<uint32_t>(records_.size());
  }
  int64_t Time() const { return time_; }
  const std::string& HashKind() const { return hashKind_; }

  // The bytes of a blob, read whole under the image's lock (one repository
  // is never used by two threads at once); false with the reason.
  bool ReadBlob(const git_oid& oid, std::string& bytes, std::string& error) const {
    // Mechanisms of different folders share this image, so the lock belongs to the image and not
    // to a mechanism. Names and records need none here: they are filled in by Read and only looked
    // at afterwards.
    std::lock_guard<std::mutex> hold(lock_);
    if (!odb_) {
      error = "the repository could not be read";
      return false;
    }
    const TGit2& g = Git2();
    git_odb_object* obj = nullptr;
    if (g.odbRead(&obj, odb_, &oid) < 0) {
      error = "git object " + OidText(oid) + " cannot be read: " + platform::Git2Error(g);
      return false;
    }
    // The data belongs to the object and goes with it, so it is copied out before the free.
    bytes.assign(static_cast<const char*>(g.odbData(obj)), g.odbSize(obj));
    g.odbObjectFree(obj);
    return true;
  }

 private:
  bool ReadTree(const git_oid& id, TNode& into, const std::string& path, std::string& error);
  bool ReadIndex(const std::string& sub, TNode& root, std::string& error);
  bool SizeOf(TNode& n, const std::string& path, std::string& error);
  void ResolveLinks(TNode& root);
  void LayOut(TNode& n, bool top);

  std::string place_, repoName_, rev_, commit_, hashKind_;
  bool index_ = false;
  int64_t time_ = 0;
  git_repository* repo_ = nullptr;
  git_odb* odb_ = nullptr;
  mutable std::mutex lock_;
  std::string names_;
  std::vector<TRecord> records_;
};

// Asks for the object's header, not its contents, so listing a large revision does not load its
// files. It also finds a blob that the repository lacks while the side is being opened, and Read
// then fails as a whole. `path` serves only the message.
bool TRevisionImage::SizeOf(TNode& n, const std::string& path, std::string& error) {
  const TGit2& g = Git2();
  size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  if (g.readHeader(&size, &type, odb_, &n.oid) < 0) {
    error = "git object " + OidText(n.oid) + " of " + path + n.name +
            " is missing: " + platform::Git2Error(g);
    return false;
  }
  n.size = size;
  return true;
}

// Recurses once per folder, filling `into` with its entries in git's order; LayOut sorts them
// later. `path` is the folder's path with a closing "/" and is used in messages only.
bool TRevisionImage::ReadTree(const git_oid& id, TNode& into, const std::string& path,
                              std::string& error) {
  const TGit2& g = Git2();
  git_tree* tree = nullptr;
  if (g.treeLookup(&tree, repo_, &id) < 0) {
    error = "git tree " + OidText(id) + " is missing: " + platform::Git2Error(g);
    return false;
  }
  const size_t count = g.treeCount(tree);
  into.kids.reserve(count);
  // A failure ends the loop through `ok` rather than by returning, so every tree opened on the way
  // down is freed at the end of its own call.
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    const git_tree_entry* te = g.treeEntry(tree, i);
    TNode n;
    n.name = g.entryName(te);
    n.oid = *g.entryId(te);
    // git itself refuses such trees; one made by hand must not lead a copy
    // out of the folder it is copied to.
    if (n.name.empty() || n.name == "." || n.name == ".." || n.name.find('/') != std::string::npos) {
      error = "git tree " + OidText(id) + " holds an entry named \"" + n.name + "\", which is no name";
      ok = false;
      break;
    }
    switch (g.entryMode(te)) {
      case GIT_FILEMODE_TREE:
        n.folder = true;
        ok = ReadTree(n.oid, n, path + n.name + "/", error);
        break;
      // The id of a submodule names a commit of another repository, so its size is not asked for
      // here: the lookup would fail and take the whole side with it.
      case GIT_FILEMODE_COMMIT:  // a submodule: an empty folder
        n.folder = true;
        n.mode = kSubmodule;
        break;
      case GIT_FILEMODE_LINK:
        n.mode = kLinkText;
        ok = SizeOf(n, path, error);
        break;
      case GIT_FILEMODE_BLOB_EXECUTABLE:
        n.mode = kExecutable;
        ok = SizeOf(n, path, error);
        break;
      default: ok = SizeOf(n, path, error); break;
    }
    into.kids.push_back(std::move(n));
  }
  g.treeFree(tree);
  return ok;
}

// Rebuilds folders from the index's flat list of full paths. `open` holds the chain of folders
// from the root to the current one and `openNames` their names without the root, so `open` is
// always one longer.
bool TRevisionImage::ReadIndex(const std::string& sub, TNode& root, std::string& error) {
  const TGit2& g = Git2();
  git_index* index = nullptr;
  if (g.index(&index, repo_) < 0) {
    error = "its index cannot be read: " + platform::Git2Error(g);
    return false;
  }
  // The closing "/" keeps a request for "sub" from taking in "subway/x".
  const std::string prefix = sub.empty() ? std::string() : sub + "/";
  // An empty index is a valid empty side, but a folder asked for by name must turn up in at least
  // one path.
  bool found = sub.empty();
  bool ok = true;
  // The index holds paths in git's order: each folder's entries together.
  std::vector<TNode*> open{&root};
  std::vector<std::string> openNames;
  const size_t count = g.indexCount(index);
  for (size_t i = 0; i < count && ok; ++i) {
    const git_index_entry* ie = g.indexEntry(index, i);
    if (((ie->flags & GIT_INDEX_ENTRY_STAGEMASK) >> GIT_INDEX_ENTRY_STAGESHIFT) > 1) continue;
    std::string_view path(ie->path);
    if (path.substr(0, prefix.size()) != prefix) continue;
    found = true;
    path.remove_prefix(prefix.size());
    // The folders of this path: keep those still open, open the rest.
    std::vector<std::string_view> parts;
    // Afterwards `parts` holds the folders and `path` what is left, the file's own name:
    // "a/b/c.txt" gives "a", "b" and "c.txt".
    for (size_t s; (s = path.find('/')) != std::string_view::npos; path.remove_prefix(s + 1))
      parts.push_back(path.substr(0, s));
    size_t keep = 0;
    while (keep < parts.size() && keep < openNames.size() && openNames[keep] == parts[keep]) ++keep;
    // After "a/d/e", the path "a/b/c" keeps only "a": `open` shrinks to the root and "a", then "b"
    // is added. Dropping "d" first matters, because adding "b" to a's list may move "d" and leave
    // a pointer to it dangling.
    open.resize(keep + 1);
    openNames.resize(keep);
    for (size_t k = keep; k < parts.size(); ++k) {
      TNode f;
      f.name = parts[k];
      f.folder = true;
      open.back()->kids.push_back(std::move(f));
      open.push_back(&open.back()->kids.back());
      openNames.emplace_back(parts[k]);
    }
    TNode n;
    n.name = path;
    n.oid = ie->id;
    // The top bits of the mode give the type and the low ones the permissions: 0100755 has type
    // 0100000 and shares 0111 with the mask, so it is executable, while 0100644 shares nothing and
    // is plain.
    const uint32_t type = ie->mode & 0170000u;
    if (type == 0160000u) {
      n.folder = true;
      n.mode = kSubmodule;
    } else {
      n.mode = type == 0120000u ? kLinkText : (ie->mode & 0111u) ? kExecutable : kPlain;
      // `path` is by now only the last name, so this cuts it off the full path: "src/a/x.c" is 9
      // long, less 3 leaves "src/a/" for the message.
      ok = SizeOf(n, std::string(ie->path, ie->path + std::strlen(ie->path) - path.size()), error);
    }
    // Only the deepest open folder's list grows, so the folders above it
    // (which `open` points at) never move.
    open.back()->kids.push_back(std::move(n));
  }
  g.indexFree(index);
  if (ok && !found) {
    error = "the index holds no folder " + sub;
    return false;
  }
  return ok;
}

// A link whose target lies in the revision is shown as that file (as a
// checked-out tree, whose links are followed, shows it); one that leads to a
// folder, out of the tree or nowhere is a file holding the link's text.
void TRevisionImage::ResolveLinks(TNode& root) {
  // Holds pointers into the kids lists together with each link's folder. They stay good because
  // nothing here adds or moves a node; LayOut sorts and empties those lists, so it has to run
  // afterwards.
  std::vector<std::pair<TNode*, std::vector<std::string>>> links;
  std::vector<std::string> path;
  auto collect = [&](auto&& self, TNode& folder) -> void {
    for (TNode& k : folder.kids) {
      if (k.folder) {
        path.push_back(k.name);
        self(self, k);
        path.pop_back();
      } else if (k.mode == kLinkText) {
        links.emplace_back(&k, path);
      }
    }
  };
  collect(collect, root);
  // Walks down from the root by name and gives null for a missing name or one that is a link. A
  // path that goes through a link to a folder is therefore not followed, and the link naming it
  // keeps its text.
  auto find = [&](const std::vector<std::string>& where) -> TNode* {
    TNode* at = &root;
    for (const std::string& name : where) {
      auto it =
          std::find_if(at->kids.begin(), at->kids.end(), [&](const TNode& n) { return n.name == name; });
      if (it == at->kids.end() || it->mode == kLinkText) return nullptr;
      at = &*it;
    }
    return at;
  };
  std::string text, unused;
  // All texts are read before any link is followed, since a chain may lead through a link that was
  // collected later. A blob that cannot be read leaves the target empty, which ends the chain
  // below.
  for (auto& [link, folder] : links) {
    if (!ReadBlob(link->oid, text, unused)) continue;
    link->linkTarget = text;
  }
  for (auto& [link, folder] : links) {
    const TNode* target = link;
    std::vector<std::string> where = folder;
    // Each round follows one link of a chain. The limit of eight ends circles such as a to b to a;
    // the target is then still a link, and the check after the loop leaves this one as text.
    for (int hops = 0; target && target->mode == kLinkText && hops < 8; ++hops) {
      const std::string& to = target->linkTarget;
      if (to.empty() || to[0] == '/') {
        target = nullptr;
        break;
      }
      // Targets are relative to the folder of the link that holds them. For "../a.txt" in "sub",
      // parts goes from {sub} to {} to {a.txt}; one more ".." would climb above the root and count
      // as outside. The root is the folder the side shows, so with a subfolder chosen, links out
      // of it are not followed.
      std::vector<std::string> parts = where;
      size_t from = 0;
      bool outside = false;
      while (from <= to.size()) {
        size_t slash = to.find('/', from);
        if (slash == std::string::npos) slash = to.size();
        const std::string name = to.substr(from, slash - from);
        from = slash + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
          if (parts.empty()) outside = true;
          else parts.pop_back();
        } else {
          parts.push_back(name);
        }
      }
      if (outside || parts.empty()) {
        target = nullptr;
        break;
      }
      const std::string last = parts.back();
      parts.pop_back();
      TNode* dir = find(parts);
      target = nullptr;
      if (!dir) break;
      for (const TNode& n : dir->kids)
        if (n.name == last) target = &n;
      where = parts;
    }
    // The link takes over the target's id, size and mode but keeps its own name. Reading, hashing
    // and copying then treat it as that file without knowing of links.
    if (target && !target->folder && target->mode != kLinkText) {
      link->mode = target->mode;
      link->oid = target->oid;
      link->size = target->size;
    }
  }
}

// Appends the node, then everything below it, and fills in the end once that is known. The root
// gets an empty name, and being first it is record 0, where a side's base folder starts.
void TRevisionImage::LayOut(TNode& n, bool top) {
  // Kept as an index, not a reference: the calls below append to records_, which may move it.
  const auto index = static_cast<uint32_t>(records_.size());
  TRecord r{};
  r.nameOff = static_cast<uint32_t>(names_.size());
  r.nameLen = top ? 0 : static_cast<uint32_t>(n.name.size());
  r.isFolder = n.folder ? 1 : 0;
  r.mode = n.mode;
  r.size = n.size;
  r.oid = n.oid;
  if (!top) names_ += n.name;
  records_.push_back(r);
  // Folders first, then names in the order listings keep: the comparison
  // pairs children by walking both sides in that order.
  std::sort(n.kids.begin(), n.kids.end(), [](const TNode& a, const TNode& b) {
    if (a.folder != b.folder) return a.folder;
    return platform::CompareNames(a.name, b.name) < 0;
  });
  for (TNode& k : n.kids) LayOut(k, false);
  // The folder's nodes are no longer needed once they are records, so their memory is given back
  // before the next folder is laid out.
  n.kids.clear();
  n.kids.shrink_to_fit();
  records_[index].end = static_cast<uint32_t>(records_.size());
}

// The steps depend on each other: the repository before its object database, the tree before its
// links, the links before the layout. Any failure returns null with a message that begins with the
// place, and the half-built image cleans up after itself.
std::shared_ptr<TRevisionImage> TRevisionImage::Read(const std::string& place, std::string& error) {
  const TGit2& g = Git2();
  if (!g.lib) {
    error = place + ": git revisions cannot be read: " + g.error;
    return nullptr;
  }
  auto img = std::make_shared<TRevisionImage>();
  img->place_ = place;
  TPlace parts;
  img->repo_ = OpenRepositoryOf(place, parts);
  if (!img->repo_) {
    error = place + ": no git repository is there (write REPO@REVISION, REPO the repository's folder)";
    return nullptr;
  }
  img->repoName_ = parts.repo;
  // The common folder is shared by all working trees of one repository, so sides opened through
  // two of them still get the same kind and can compare ids. Separate repositories get different
  // kinds.
  img->hashKind_ = std::string("git-oid:") + g.commondir(img->repo_);
  if (g.odb(&img->odb_, img->repo_) < 0) {
    error = place + ": the repository cannot be read: " + platform::Git2Error(g);
    return nullptr;
  }
  // `why` may be `error` itself, as in fail(error): the new text is complete before it is
  // assigned.
  auto fail = [&](const std::string& why) {
    error = place + ": " + why;
    return nullptr;
  };
  const std::string& rest = parts.rest;
  TNode root;
  root.folder = true;
  // What follows ":index" must be nothing, "/" or ":", so ":index2" is left to git as a revision.
  if (rest.compare(0, kIndex.size(), kIndex) == 0 &&
      (rest.size() == kIndex.size() || rest[kIndex.size()] == '/' || rest[kIndex.size()] == ':')) {
    img->index_ = true;
    img->rev_ = "index";
    // Skips the separator too: ":index:sub/" gives "sub/" and then "sub". With a bare ":index" the
    // min holds the start at the end of the text, as substr throws when it starts beyond it.
    std::string sub = rest.substr(std::min(rest.size(), kIndex.size() + 1));
    while (!sub.empty() && sub.back() == '/') sub.pop_back();
    platform::FileStat st;
    if (platform::StatPath(std::string(g.path(img->repo_)) + "index", st)) img->time_ = st.mtime;
    img->time_ = platform::UtcToLocalFileTime(img->time_);
    if (!img->ReadIndex(sub, root, error)) return fail(error);
  } else {
    // The revision and the folder in it: REV:SUB when REV resolves, else the
    // longest part before a "/" that resolves.
    git_object* obj = nullptr;
    std::string sub;
    // A colon in first place has no revision before it, so such a text goes whole to the search
    // below, where git may know it in its own syntax.
    const size_t colon = rest.find(':');
    if (colon != std::string::npos && colon > 0 &&
        g.revparse(&obj, img->repo_, rest.substr(0, colon).c_str()) == 0) {
      img->rev_ = rest.substr(0, colon);
      sub = rest.substr(colon + 1);
    } else {
      // Tries the whole text, then drops one part after another from the right. With a branch
      // "feature/a", "feature/a/src" fails whole, then "feature/a" resolves and leaves "src" as
      // the folder.
      for (size_t cut = rest.size(); cut > 0;) {
        if (g.revparse(&obj, img->repo_, rest.substr(0, cut).c_str()) == 0) {
          img->rev_ = rest.substr(0, cut);
          sub = rest.substr(std::min(rest.size(), cut + 1));
          break;
        }
        const size_t slash = rest.rfind('/', cut - 1);
        if (slash == std::string::npos) break;
        cut = slash;
      }
    }
    if (!obj) return fail("git knows no revision " + rest);
    // A revision may also name a tree with no commit to peel to. That is no error: time_ stays 0
    // and commit_ is given the tree's id further down.
    git_object* commit = nullptr;
    if (g.peel(&commit, obj, GIT_OBJECT_COMMIT) == 0) {
      img->time_ = FileTimeOfSeconds(g.commitTime(reinterpret_cast<const git_commit*>(commit)));
      img->commit_ = OidText(*g.objectId(commit));
      g.objectFree(commit);
    }
    git_object* treeObj = nullptr;
    const bool isTree = g.peel(&treeObj, obj, GIT_OBJECT_TREE) == 0;
    g.objectFree(obj);
    if (!isTree) return fail("the revision " + img->rev_ + " is a file, not a commit or a tree");
    // Copied by value, since the id lies inside treeObj, which is freed before the tree is read.
    git_oid treeId = *g.objectId(treeObj);
    if (img->commit_.empty()) img->commit_ = OidText(treeId);
    while (!sub.empty() && sub.back() == '/') sub.pop_back();
    if (!sub.empty()) {
      // Unlike the entries ReadTree gets from a tree, one found by path belongs to the caller and
      // must be freed, also when it turns out not to be a folder. Its id is copied out first.
      git_tree_entry* te = nullptr;
      const bool found =
          g.entryByPath(&te, reinterpret_cast<const git_tree*>(treeObj), sub.c_str()) == 0;
      const bool folder = found && g.entryMode(te) == GIT_FILEMODE_TREE;
      if (folder) treeId = *g.entryId(te);
      if (te) g.entryFree(te);
      if (!folder) {
        g.objectFree(treeObj);
        return fail("the revision " + img->rev_ + " holds no folder " + sub);
      }
    }
    g.objectFree(treeObj);
    if (!img->ReadTree(treeId, root, sub.empty() ? std::string() : sub + "/", error)) return fail(error);
  }
  img->ResolveLinks(root);
  img->LayOut(root, true);
  return img;
}

// ---- the mechanism -------------------------------------------------------------

namespace {

// One listed folder of the image. The shared pointer keeps the image, and with it the open
// repository, alive until the last folder using it is gone.
class TRevisionMechanism : public TReadOnlyMechanism {
 public:
  TRevisionMechanism(TFolder* folder, std::shared_ptr<TRevisionImage> image, uint32_t record)
      : TReadOnlyMechanism(folder), image_(std::move(image)), record_(record) {}

  const TRevisionImage& Image() const { return *image_; }

  bool Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                 const TEnumVisitor& visitor) override {
    const TListingView view = ListingView();
    const int64_t time = image_->Time() + view.shift;
    const TRevisionImage& img = *image_;
    const uint32_t end = img.Record(record_).end;
    bool stop = false;
    auto listMask = [&](const TMaskPass& pass) {
      // Going from end to end visits direct children only. Folders below get a mechanism of their
      // own, with their record number, and are listed when asked.
      for (uint32_t i = record_ + 1; i < end; i = img.Record(i).end) {
        const TRevisionImage::TRecord& r = img.Record(i);
        const std::string_view name = img.Name(i);
        const uint32_t attributes = AttributesOf(i);
        if (!pass.Takes(name, r.isFolder != 0, attributes)) continue;
        std::unique_ptr<TEntry> e;
        if (r.isFolder) {
          auto f = std::make_unique<TFolder>(Folder, std::string(name));
          f->Mechanism = std::make_unique<TRevisionMechanism>(f.get(), image_, i);
          e = std::move(f);
        } else {
          e = std::make_unique<TEntry>(Folder, std::string(name));
          e->Size = static_cast<int64_t>(r.size);
        }
        e->Time = time;
        e->Attributes = attributes;
        visitor(Folder, std::move(e), pass.exclude(), stop);
        if (stop) return;
      }
    };
    return ListEachMask(filesOnly, view.showFolders, view.showHidden, masks, stop, listMask);
  }

  void ReadAttributes(TEntry* entry) override {
    const uint32_t i = image_->Child(record_, entry->Name, entry->IsFolder());
    if (i < image_->Count()) entry->Attributes = AttributesOf(i);
  }
  void ReadInfo(TEntry* entry) override {
    const uint32_t i = image_->Child(record_, entry->Name, entry->IsFolder());
    if (i >= image_->Count()) return;
    if (!entry->IsFolder()) entry->Size = static_cast<int64_t>(image_->Record(i).size);
    entry->Time = image_->Time();
    entry->Attributes = AttributesOf(i);
  }
  // The base class does the copy; what is added here is the executable bit on a file that landed
  // on disk. A target with a store is left alone, as it is not a plain folder whose file could be
  // given a mode. Folders get no record from FileRecord and so skip the step.
  bool CopyEntry(TEntry* entry, TFolderMechanism* target) override {
    if (!TReadOnlyMechanism::CopyEntry(entry, target)) return false;
    if (target->Store()) return true;
    // git keeps one permission bit: an executable is copied as one, for
    // whoever may read it.
    std::string error;
    const TRevisionImage::TRecord* r = FileRecord(entry, error);
    if (r && r->mode == kExecutable) {
      std::string dest = CounterpartPath(entry);
      if (dest.empty()) dest = AddBackslash(FullPath(target->Folder)) + entry->Name.str();
      // Each read bit moved down two places is the execute bit of the same class: 0644 gives 0444,
      // then 0111, so the file becomes 0755, while 0640 becomes 0750 and others still get nothing.
      struct stat st;
      if (::stat(dest.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(dest.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2));
    }
    return true;
  }
  uint32_t EntryChecksum(TEntry* entry) override {
    std::optional<TDigest> unused;
    return EntryChecksumAndDigest(entry, unused);
  }
  // Reads the blob once and takes both values from the same bytes. On failure the digest stays
  // empty, so a caller can tell that no contents were seen.
  uint32_t EntryChecksumAndDigest(TEntry* entry, std::optional<TDigest>& digest) override {
    digest.reset();
    std::string bytes, error;
    const TRevisionImage::TRecord* r = FileRecord(entry, error);
    if (!r || !image_->ReadBlob(r->oid, bytes, error)) {
      ShowMessage(MsgKind::Warning,
                  "Error processing " + FullPath(entry) + "\r" + error + "\r\rCRC skipped.");
      return kUnreadable;
    }
    digest = DigestOf(bytes);
    return UpdateChecksum(0, bytes.data(), bytes.size());
  }

  TSideStore* Store() const override { return image_.get(); }
  std::unique_ptr<TContentsReader> OpenContents(TEntry* entry, std::string& error) override {
    std::string bytes;
    const TRevisionImage::TRecord* r = FileRecord(entry, error);
    if (!r || !image_->ReadBlob(r->oid, bytes, error)) return nullptr;
    return std::make_unique<TBytesReader>(std::move(bytes));
  }
  // Two revisions of one repository compare object ids; nothing else knows
  // them without reading (a working tree's files may differ from what its
  // index says), so no other side is asked for them.
  std::vector<std::string> HashKinds() const override { return {image_->HashKind()}; }
  bool CanHash(std::string_view kind) const override {
    return kind == "xxh3-128" || kind == image_->HashKind();
  }
  bool Hash(TEntry* entry, std::string_view kind, std::string& value, std::string& error) override {
    // The git id is already in the record, so answering needs no read; other kinds go to the base
    // class. A followed link answers with its target's id, in step with the contents it shows.
    if (kind != image_->HashKind()) return TFolderMechanism::Hash(entry, kind, value, error);
    const TRevisionImage::TRecord* r = FileRecord(entry, error);
    if (!r) return false;
    value = OidText(r->oid);
    return true;
  }

 private:
  uint32_t AttributesOf(uint32_t i) const {
    const TRevisionImage::TRecord& r = image_->Record(i);
    const std::string_view name = image_->Name(i);
    return (r.isFolder ? platform::kAttrFolder : 0u) |
           (!name.empty() && name[0] == '.' ? platform::kAttrHidden : 0u);
  }
  // Looks for files only, so a folder's name gives null and the error text.
  const TRevisionImage::TRecord* FileRecord(const TEntry* entry, std::string& error) const {
    const uint32_t i = image_->Child(record_, entry->Name, false);
    if (i < image_->Count()) return &image_->Record(i);
    error = "it is not in " + image_->Describe();
    return nullptr;
  }
  std::shared_ptr<TRevisionImage> image_;
  uint32_t record_;
};

}  // namespace

// ---- sides -----------------------------------------------------------------------

bool LooksLikeRevision(const std::string& place) {
  if (place.find('@') == std::string::npos) return false;
  TPlace parts;
  // Opens the repository just to see that it is one. The revision itself is not looked up, so
  // "repo@nosuch" passes here and the reason comes from Read when the side is opened.
  git_repository* repo = OpenRepositoryOf(place, parts);
  if (!repo) return false;
  Git2().free(repo);
  return true;
}

bool OpenRevisionSide(TTreeCompare& tree, TSide side, std::string& error) {
  const std::string place = tree.Base(side);
  auto image = TRevisionImage::Read(place, error);
  const bool ok = image != nullptr;
  if (!ok) image = TRevisionImage::Empty(place);
  // The mechanism is replaced on failure too, by one over the empty image, so the base does not go
  // on with the mechanism it had before. The old children are cleared first, as they belong to the
  // former listing.
  TFolder* base = tree.Folder(side);
  base->ClearChildren();
  base->Mechanism = std::make_unique<TRevisionMechanism>(base, std::move(image), 0);
  return ok;
}

// A side that failed to open still gives an image, the empty one. The pointer is borrowed from the
// base folder's mechanism and must not be kept past its replacement.
const TRevisionImage* RevisionOfSide(const TTreeCompare& tree, TSide side) {
  const TFolder* base = tree.Folder(side);
  const auto* m = base ? dynamic_cast<const TRevisionMechanism*>(base->Mechanism.get()) : nullptr;
  return m ? &m->Image() : nullptr;
}

}  // namespace qv
