#include "folders/core/Snapshot.h"

#include <sys/stat.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>
#include <system_error>
#include <typeinfo>

#include "folders/core/ContentsAhead.h"
#include "folders/core/FoldMech.h"
#include "folders/core/Folders.h"
#include "platform/FileSystem.h"
#include "platform/FolderPrefetch.h"
#include "platform/PathAt.h"
#include "platform/ReplaceFile.h"
#include "shell/core/Prompt.h"

namespace qv {

namespace {

// Stored in place of a checksum when the file could not be opened or read.
constexpr uint32_t kUnreadable = 0xFFFFFFFFu;

void Put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length field has two bytes, so a longer name is cut to 65535 bytes; length and bytes written
// must agree or a reader would lose its place.
void PutName(std::string& out, std::string_view name) {
  size_t n = name.size() > 0xFFFF ? 0xFFFF : name.size();
  Put(out, n, 2);
  out.append(name.substr(0, n));
}

void WarnUnreadable(TEntry* file, int error) {
  ShowMessage(MsgKind::Warning,
              "Error processing " + FullPath(file) + "\r" + std::strerror(error) + "\r\rCRC skipped.");
}

// The checksum of a file, and after it in `digests` its digest entry: the
// two are taken from one reading and kept together, so a later snapshot
// reads nothing again and never pairs one reading's checksum with
// another's digest.
// `path`, when given, is the file's, by which a plan across folders names it.
uint32_t ChecksumOf(TEntry* file, TContentsAhead& ahead, std::string& digests,
                    const std::string* path = nullptr) {
  auto putDigest = [&](const TDigest* d) {
    digests += d ? '\1' : '\0';
    if (d) digests.append(reinterpret_cast<const char*>(d->data()), d->size());
    else digests.append(TDigest{}.size(), '\0');
  };
  if (file->Checksum != 0) {
    const TDigest* kept = file->Checksum == kUnreadable ? nullptr : KeptDigest(file);
    // A side that is itself a snapshot gives what it stored, reading nothing.
    std::optional<TDigest> stored;
    const TFolderMechanism* m = file->Parent->Mechanism.get();
    if (!kept && file->Checksum != kUnreadable && m && typeid(*m) != typeid(TDirectory)) {
      try {
        file->Parent->Mechanism->EntryChecksumAndDigest(file, stored);
      } catch (const std::system_error&) {
        stored.reset();
      }
      if (stored) kept = &*stored;
    }
    putDigest(kept);
    return file->Checksum;
  }
  uint32_t sum = 0;
  int error = 0;
  bool readFailed = false;
  TDigest digest{};
  std::optional<TDigest> got;
  if (path ? ahead.TakeChecksum(file, *path, sum, error, readFailed, &digest)
           : ahead.TakeChecksum(file, sum, error, readFailed, &digest)) {
    // What the folder's mechanism gives for a file it cannot open or read.
    if (error != 0) WarnUnreadable(file, error);
    file->Checksum = error != 0 ? kUnreadable : sum;
    if (error == 0) got = digest;
  } else {
    try {
      file->Checksum = file->Parent->Mechanism->EntryChecksumAndDigest(file, got);
    } catch (const std::system_error& e) {
      // A file that cannot be opened is marked like one that cannot be read,
      // rather than losing the whole snapshot.
      WarnUnreadable(file, e.code().value());
      file->Checksum = kUnreadable;
    }
  }
  if (file->Checksum == kUnreadable) got.reset();
  // A file whose checksum happens to be 0 is summed again next time, as
  // ever; its digest is kept all the same.
  if (got) KeepDigest(file, *got);
  putDigest(got ? &*got : nullptr);
  return file->Checksum;
}

void WriteFolder(std::string& out, TFolder* folder, TContentsAhead& ahead, std::string& digests,
                 uint32_t& files) {
  out += '\1';
  PutName(out, folder->Name);
  for (auto& child : folder->Children) {
    if (child->IsFolder()) {
      WriteFolder(out, static_cast<TFolder*>(child.get()), ahead, digests, files);
      continue;
    }
    out += '\2';
    PutName(out, child->Name);
    Put(out, static_cast<uint32_t>(child->Size), 4);
    Put(out, static_cast<uint64_t>(child->Time), 8);
    Put(out, child->Attributes, 4);
    Put(out, ChecksumOf(child.get(), ahead, digests), 4);
    ++files;
  }
  out += '\3';
}

// The files of the tree whose checksums the file system gives, in the order
// WriteFolder asks for them.
TContentsSource ChecksumsToRead(TFolder* top) {
  // Each open folder with its next child and the length of its path in
  // `path`, which the walk keeps name by name.
  struct TOpen {
    TFolder* folder;
    size_t next;
    size_t pathSize;
  };
  auto stack = std::make_shared<std::vector<TOpen>>();
  auto path = std::make_shared<std::string>(FullPath(top));
  stack->push_back({top, 0, path->size()});
  return [stack, path](TContentsTask& t) {
    while (!stack->empty()) {
      TFolder* folder = stack->back().folder;
      size_t& next = stack->back().next;
      path->resize(stack->back().pathSize);
      if (next == folder->Children.size()) {
        stack->pop_back();
        continue;
      }
      TEntry* child = folder->Children[next++].get();
      if (child->IsFolder()) {
        AppendPathName(*path, child->Name);
        stack->push_back({static_cast<TFolder*>(child), 0, path->size()});
        continue;
      }
      const TFolderMechanism* m = folder->Mechanism.get();
      if (child->Checksum != 0 || !m || typeid(*m) != typeid(TDirectory)) continue;
      t.left = child;
      t.right = nullptr;
      t.leftPath = *path;
      AppendPathName(t.leftPath, child->Name);
      t.size = child->Size;
      return true;
    }
    return false;
  };
}

}  // namespace

std::string SnapshotBytes(TFolder* folder) {
  TContentsAhead ahead;
  ahead.Plan(ChecksumsToRead(folder));
  std::string out, digests;
  uint32_t files = 0;
  WriteFolder(out, folder, ahead, digests, files);
  out += static_cast<char>(kDigestRecord);
  out += kDigestKind;
  Put(out, files, 4);
  out += digests;
  return out;
}

namespace {

// `above` holds the base and every folder it really lies in: a link to one
// of them leads back to the base and is listed but not opened.
// `path` is the folder's, kept name by name.
void ReadTree(TFolder* folder, const std::vector<platform::FolderId>& above, std::string& path,
              platform::TFolderPrefetch* ahead) {
  {
    TKnownPath known(folder, path);
    if (auto* dir = dynamic_cast<TDirectory*>(folder->Mechanism.get())) dir->UseReadAhead(ahead);
    ReadContents(folder, false);
    if (auto* dir = dynamic_cast<TDirectory*>(folder->Mechanism.get())) dir->UseReadAhead(nullptr);
  }
  for (auto& child : folder->Children) {
    if (!child->IsFolder()) continue;
    auto* sub = static_cast<TFolder*>(child.get());
    if (LeadsUpTree(sub)) continue;
    if (sub->HasIdentity && std::find(above.begin(), above.end(),
                                      platform::FolderId(sub->Device, sub->Inode)) != above.end())
      continue;
    const size_t keep = path.size();
    AppendPathName(path, sub->Name);
    ReadTree(sub, above, path, ahead);
    path.resize(keep);
  }
}

}  // namespace

void ReadWholeTree(TFolder* folder) {
  // Workers read the folders ahead of the walk, each from the open folder
  // above it, so a deep tree costs no walk of every path.
  std::string path = FullPath(folder);
  platform::TFolderPrefetch prefetch({path}, true);
  ReadTree(folder, platform::FolderAncestry(FullPath(BaseFolder(folder))), path, &prefetch);
}

bool SaveSnapshot(TFolder* folder, const std::string& path, std::string& error) {
  // The bytes are complete before the target is touched, checksum reading included.
  const std::string bytes = SnapshotBytes(folder);
  if (int err = platform::ReplaceFileContents(path, bytes); err != 0) {
    error = "Cannot write " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

namespace {

constexpr size_t kChunk = size_t{1} << 20;

// The files' checksums of a walk folder by folder, planned from the listings
// the folder read-ahead holds before the walk takes them, in the order the
// walk asks for them: a folder's children as listed (its folders, each with
// everything below it, before its files). A folder the walk took already is
// passed over with what lies below it; what was not foreseen the walk reads.
// Like the walk it never enters a folder that holds the base or one of the
// folders it is in: the read-ahead may list those, but their files are no
// part of the snapshot. It neither reads nor waits for a listing (that would
// hold the walk at the front of the read-ahead folder by folder): it looks
// only at listings read already, and a folder the walk reads first it takes
// from the walk (Walked).
class TPlanChecksums {
 public:
  TPlanChecksums(platform::TFolderPrefetch& prefetch, const std::string& root,
                 const std::vector<platform::FolderId>& above)
      : prefetch_(prefetch), above_(above.begin(), above.end()) {
    path_ = root;
    Enter({0, 0}, true);
  }

  // The walk has read the folder at `path`: where the plan waits for that
  // folder's listing, it takes the entries the walk made.
  void Walked(const std::string& path, const TFolder* folder) {
    if (!pending_ || path != path_) return;
    pending_ = false;
    TOpen f;
    f.pathSize = path_.size();
    f.id = pendingId_;
    f.items.reserve(folder->Children.size());
    for (const auto& c : folder->Children) {
      const auto* sub = c->IsFolder() ? static_cast<const TFolder*>(c.get()) : nullptr;
      f.items.push_back({c->Name.str(), sub != nullptr, c->Size,
                         sub && sub->HasIdentity ? platform::FolderId(sub->Device, sub->Inode)
                                                 : platform::FolderId(0, 0)});
    }
    inChain_.insert(f.id);
    open_.push_back(std::move(f));
  }

  TNextTask Next(TContentsTask& t) {
    while (!open_.empty()) {
      if (pending_) return TNextTask::Later;
      TOpen& f = open_.back();
      path_.resize(f.pathSize);
      if (f.next == f.items.size()) {
        inChain_.erase(f.id);
        open_.pop_back();
        continue;
      }
      const TItem& item = f.items[f.next++];
      if (item.dir && (above_.count(item.id) || inChain_.count(item.id))) continue;
      if (item.dir) {
        AppendPathName(path_, item.name);
        if (!Enter(item.id, false)) return TNextTask::Later;
        continue;
      }
      t.left = t.right = nullptr;
      t.leftPath = path_;
      AppendPathName(t.leftPath, item.name);
      t.rightPath.clear();
      t.size = item.size;
      return TNextTask::Task;
    }
    return TNextTask::End;
  }

 private:
  struct TItem {
    std::string name;
    bool dir;
    int64_t size;
    platform::FolderId id;
  };
  struct TOpen {
    size_t pathSize;  // the length of its path in path_
    platform::FolderId id;
    std::vector<TItem> items;  // in the walk's order, as the read-ahead sorts them
    size_t next = 0;
  };
  // The folder at path_; false when its listing is not read yet, and the
  // plan waits for it.
  bool Enter(platform::FolderId id, bool wait) {
    TOpen f;
    f.pathSize = path_.size();
    f.id = id;
    auto peek = prefetch_.Peek(
        path_,
        [&](bool listed, const std::vector<platform::FolderItem>& items) {
          if (!listed) return;
          f.items.reserve(items.size());
          for (const auto& it : items)
            f.items.push_back({it.name, it.st.isDir, it.st.size, {it.st.device, it.st.inode}});
        },
        wait);
    if (peek == platform::TFolderPrefetch::TPeek::NotYet) {
      pending_ = true;
      pendingId_ = id;
      return false;
    }
    // Gone: the walk is there already, or the folder is not read ahead.
    if (peek != platform::TFolderPrefetch::TPeek::Ready) return true;
    inChain_.insert(id);
    open_.push_back(std::move(f));
    return true;
  }

  platform::TFolderPrefetch& prefetch_;
  const std::set<platform::FolderId> above_;
  // Waiting for the listing of the folder at path_, with this identity.
  bool pending_ = false;
  platform::FolderId pendingId_{0, 0};
  std::set<platform::FolderId> inChain_;  // of the folders in open_
  std::vector<TOpen> open_;               // the folders being planned, the innermost last
  std::string path_;                      // kept name by name
};

// The digests of a snapshot until they follow the tree: in memory up to a
// chunk, the rest in an unnamed temporary file (in memory where none can be
// made), so they cost no memory in proportion to the files.
class TDigestSpool {
 public:
  explicit TDigestSpool(size_t keep) : keep_(keep) {}
  std::string bytes;  // the newest, to be put aside with Spill
  void Spill() {
    if (bytes.size() < keep_) return;
    if (fd_.get() < 0 && !inMemory_) {
      std::string folder;
      const int fd = platform::OpenUnnamedTemporary(folder);
      if (fd < 0) inMemory_ = true;
      else fd_.reset(fd);
    }
    if (inMemory_) return;
    if (const int e = platform::WriteAll(fd_.get(), bytes)) error_ = e;
    bytes.clear();
  }
  // Writes what was spooled, then the rest, to `out`. 0 or an errno value.
  int CopyTo(int out) {
    if (error_) return error_;
    if (fd_.get() >= 0) {
      if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return errno;
      std::string buf(kChunk, '\0');
      for (;;) {
        const ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        if (const int e = platform::WriteAll(out, std::string_view(buf.data(), static_cast<size_t>(n))))
          return e;
      }
    }
    return platform::WriteAll(out, bytes);
  }

 private:
  size_t keep_;
  platform::TFd fd_;
  bool inMemory_ = false;
  int error_ = 0;
};

// A snapshot written as the walk goes: each folder is read, its records
// written and its entries freed once everything below it was written, so
// the memory held is that of the open folders whatever the size of the tree.
class TSnapshotWalk {
 public:
  TSnapshotWalk(TFolder* base, int out, size_t keep)
      : out_(out),
        keep_(keep),
        path_(FullPath(base)),
        above_(platform::FolderAncestry(FullPath(BaseFolder(base)))),
        prefetch_({path_}, true),
        digests_(keep) {
    // The file being written may lie in the tree: it is no part of it.
    struct stat st;
    if (::fstat(out, &st) == 0)
      own_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    plan_ = std::make_shared<TPlanChecksums>(prefetch_, path_, above_);
    ahead_.PlanAcrossFolders([plan = plan_](TContentsTask& t) { return plan->Next(t); }, false, false);
  }
  ~TSnapshotWalk() { ahead_.Clear(); }
  TSnapshotWalk(const TSnapshotWalk&) = delete;
  TSnapshotWalk& operator=(const TSnapshotWalk&) = delete;

  int Write(TFolder* base) {
    Folder(base, true);
    records_ += static_cast<char>(kDigestRecord);
    records_ += kDigestKind;
    Put(records_, files_, 4);
    if (const int e = Flush(true)) return e;
    return error_ ? error_ : digests_.CopyTo(out_);
  }
  size_t Hidden() const { return hidden_; }

 private:
  void Folder(TFolder* folder, bool open) {
    records_ += '\1';
    PutName(records_, folder->Name);
    if (open) Read(folder);
    std::optional<TKnownPath> known;
    for (auto& child : folder->Children) {
      // A file that cannot be written is not worth reading the rest for.
      if (error_) return;
      if (child->Attributes & (platform::kAttrHidden | platform::kAttrSystem)) ++hidden_;
      if (child->IsFolder()) {
        auto* sub = static_cast<TFolder*>(child.get());
        const bool openSub = !LeadsUpTree(sub) &&
                             !(sub->HasIdentity &&
                               std::find(above_.begin(), above_.end(),
                                         platform::FolderId(sub->Device, sub->Inode)) != above_.end());
        // The path is about to change under it.
        known.reset();
        const size_t keep = path_.size();
        AppendPathName(path_, sub->Name);
        Folder(sub, openSub);
        path_.resize(keep);
        sub->ClearChildren();
        sub->Digests.reset();
        continue;
      }
      if (!known) known.emplace(folder, path_);
      file_ = path_;
      AppendPathName(file_, child->Name);
      records_ += '\2';
      PutName(records_, child->Name);
      Put(records_, static_cast<uint32_t>(child->Size), 4);
      Put(records_, static_cast<uint64_t>(child->Time), 8);
      Put(records_, child->Attributes, 4);
      Put(records_, ChecksumOf(child.get(), ahead_, digests_.bytes, &file_), 4);
      ++files_;
      digests_.Spill();
      if (const int e = Flush(false); e && !error_) error_ = e;
    }
    records_ += '\3';
  }

  void Read(TFolder* folder) {
    TKnownPath known(folder, path_);
    auto* dir = dynamic_cast<TDirectory*>(folder->Mechanism.get());
    if (dir) dir->UseReadAhead(&prefetch_);
    ReadContents(folder, false);
    if (dir) dir->UseReadAhead(nullptr);
    // Only this program's temporary names can be the file being written.
    std::erase_if(folder->Children, [&](const std::unique_ptr<TEntry>& c) {
      if (c->IsFolder() || !platform::IsTemporaryName(c->Name.view())) return false;
      std::string p = path_;
      AppendPathName(p, c->Name);
      platform::FileStat st;
      return platform::StatPath(p, st) && platform::FolderId(st.device, st.inode) == own_;
    });
    plan_->Walked(path_, folder);
    ahead_.PlanMore();
  }

  int Flush(bool all) {
    if (error_) return error_;
    if (records_.size() < keep_ && !all) return 0;
    const int e = platform::WriteAll(out_, records_);
    records_.clear();
    return e;
  }

  int out_;
  size_t keep_;
  std::string path_, file_;  // the folder's path, kept name by name, and a file's
  std::vector<platform::FolderId> above_;
  platform::FolderId own_{0, 0};
  platform::TFolderPrefetch prefetch_;
  std::shared_ptr<TPlanChecksums> plan_;
  TContentsAhead ahead_;
  std::string records_;
  TDigestSpool digests_;
  uint32_t files_ = 0;
  size_t hidden_ = 0;
  int error_ = 0;
};

}  // namespace

bool StreamSnapshot(TFolder* folder, const std::string& path, size_t& hidden, std::string& error,
                    size_t keep) {
  hidden = 0;
  const int err = platform::ReplaceFile(path, [&](int fd) {
    TSnapshotWalk walk(folder, fd, keep);
    const int e = walk.Write(folder);
    hidden = walk.Hidden();
    return e;
  });
  if (err != 0) {
    error = "Cannot write " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

int RunSnapshotCommand(const std::string& outFile, const std::string& folderPath, std::ostream& err) {
  if (outFile.empty() || folderPath.empty()) {
    err << "quorva: --snapshot=OUTFILE needs a folder\n";
    return 2;
  }
  platform::TPathAt at(folderPath);
  struct stat st;
  int statErr = !at.ok()                                      ? at.error()
                : ::fstatat(at.dir(), at.name(), &st, 0) != 0 ? errno
                : S_ISDIR(st.st_mode)                         ? 0
                                                              : ENOTDIR;
  if (statErr) {
    err << "quorva: cannot read folder " << folderPath << ": " << std::strerror(statErr) << "\n";
    return 2;
  }
  // A folder outside any comparison lists everything, hidden entries too: a
  // snapshot without them would make them one-sided in every comparison.
  TFolder base(nullptr, folderPath);
  std::string error;
  size_t n = 0;
  if (!StreamSnapshot(&base, outFile, n, error)) {
    err << "quorva: " << error << "\n";
    return 2;
  }
  if (n) err << "quorva: " << n << (n == 1 ? " hidden entry" : " hidden entries") << " recorded\n";
  return 0;
}

}  // namespace qv
