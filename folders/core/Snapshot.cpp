#include "folders/core/Snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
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

constexpr uint32_t kUnreadable = 0xFFFFFFFFu;

void Put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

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
uint32_t ChecksumOf(TEntry* file, TContentsAhead& ahead, std::string& digests) {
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
  if (ahead.TakeChecksum(file, sum, error, readFailed, &digest)) {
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

// Hidden and system entries below a folder, and below hidden folders.
size_t CountHidden(const TFolder* folder) {
  size_t n = 0;
  for (const auto& child : folder->Children) {
    if (child->Attributes & (platform::kAttrHidden | platform::kAttrSystem)) ++n;
    if (child->IsFolder()) n += CountHidden(static_cast<const TFolder*>(child.get()));
  }
  return n;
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
  const std::string bytes = SnapshotBytes(folder);
  if (int err = platform::ReplaceFileContents(path, bytes); err != 0) {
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
  ReadWholeTree(&base);
  std::string error;
  if (!SaveSnapshot(&base, outFile, error)) {
    err << "quorva: " << error << "\n";
    return 2;
  }
  if (const size_t n = CountHidden(&base))
    err << "quorva: " << n << (n == 1 ? " hidden entry" : " hidden entries") << " recorded\n";
  return 0;
}

}  // namespace qv
