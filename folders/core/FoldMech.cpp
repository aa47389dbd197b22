#include "folders/core/FoldMech.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "folders/core/EntryCompare.h"
#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/FolderPrefetch.h"
#include "platform/PathAt.h"
#include "shell/core/Prompt.h"

namespace qv {

std::string TDirectory::OpenCommand = "xdg-open";

int ErrorCodeNumber(int err) {
  int code = platform::DosCodeFromErrno(err);
  int raw = platform::ErrnoOfUnmappedCode(code);
  return raw >= 0 ? raw : code;
}

namespace {

using platform::kAttrFolder;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;

[[noreturn]] void ThrowOpenError(const std::string& path, int err) {
  throw std::system_error(err, std::generic_category(), "Cannot open file \"" + path + "\"");
}

std::string FolderPart(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string NamePart(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

TFolderMechanism::TMaskPass::TMaskPass(std::string mask, bool forFolders, bool withHidden)
    : pattern(std::move(mask)), folders(forFolders), showHidden(withHidden) {
  if (!pattern.empty() && pattern[0] == '-') {
    exclude = true;
    pattern.erase(0, 1);
  }
  if (pattern == "*.") {
    pattern = "*.*";
    noExtension = true;
  }
}

bool TFolderMechanism::TMaskPass::Takes(std::string_view name, bool isFolder,
                                        uint32_t attributes) const {
  if (isFolder != folders) return false;
  if (!showHidden && (attributes & (kAttrHidden | kAttrSystem))) return false;
  if (noExtension && name.find('.') != std::string_view::npos) return false;
  return platform::MatchMask(pattern, name);
}

bool TDirectory::Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                           const TEnumVisitor& visitor) {
  const std::string path = FullPath(Folder);
  TTreeCompare* tree = TreeOf(Folder);
  const bool showHidden = tree ? tree->ShowHidden : true;
  const bool showFolders = tree ? tree->ShowFolders : true;
  const int hours = tree ? tree->TimeZoneHours(Side(Folder)) : 0;
  const int64_t shift = static_cast<int64_t>(hours) * platform::kFileTimeUnitsPerHour;
  const int64_t offset = platform::LocalOffset();

  // One read of the folder serves every mask.
  // A side without a base folder lists nothing (not the working folder).
  std::vector<platform::FolderItem> items;
  platform::FileStat self;
  bool selfOk = false;
  if (path.empty()) return true;
  if (!platform::ReadListing(path, items, selfOk, self)) {
    // It is listed as empty, so the user must know; a folder that is gone
    // has nothing in it.
    const int err = errno;
    if (err != ENOENT)
      ShowMessage(MsgKind::Warning, "Cannot read folder " + path + "\r" + std::strerror(err));
    return true;
  }
  if (selfOk) {
    Folder->SetIdentity(self.device, self.inode);
  }

  bool stop = false;
  auto listMask = [&](const TMaskPass& pass) {
    for (const auto& it : items) {
      const platform::FileStat& st = it.st;
      if (!pass.Takes(it.name, st.isDir, st.attributes)) continue;
      std::unique_ptr<TEntry> e;
      if (st.isDir) {
        auto f = std::make_unique<TFolder>(Folder, it.name);
        f->SetIdentity(st.device, st.inode);
        e = std::move(f);
      } else {
        e = std::make_unique<TEntry>(Folder, it.name);
        e->Size = st.size;
      }
      e->Attributes = st.attributes;
      e->Time = st.mtime + shift + offset;
      e->Link = st.isLink;
      visitor(Folder, std::move(e), pass.exclude, stop);
      if (stop) return;
    }
  };
  return ListEachMask(filesOnly, showFolders, showHidden, masks, stop, listMask);
}

void TDirectory::ReadAttributes(TEntry* entry) {
  platform::FileStat st;
  if (platform::StatPath(FullPath(entry), st)) entry->Attributes = st.attributes;
}

bool TDirectory::WriteAttributes(TEntry* entry) {
  const std::string path = FullPath(entry);
  if (platform::SetReadOnly(path, entry->Attributes & kAttrReadOnly)) return true;
  ShowMessage(MsgKind::Error, "Could not set file attributes of " + path +
                                  "\rError Code = " + std::to_string(ErrorCodeNumber(errno)));
  return false;
}

bool TDirectory::ShiftTime(TEntry* entry, int hours) {
  const std::string path = FullPath(entry);
  if (!entry->IsFolder() && hours != 0) {
    platform::FileStat st;
    if (!platform::StatPath(path, st)) ThrowOpenError(path, errno);
    entry->Time = platform::UtcToLocalFileTime(st.mtime);
    if (!platform::SetModTime(path,
                              st.mtime + static_cast<int64_t>(hours) * platform::kFileTimeUnitsPerHour))
      ThrowOpenError(path, errno);
  }
  ReadAttributes(entry);
  return false;
}

void TDirectory::ReadInfo(TEntry* entry) {
  if (!entry->IsFolder()) {
    const std::string path = FullPath(entry);
    platform::FileStat st;
    if (!platform::StatPath(path, st)) ThrowOpenError(path, errno);
    entry->Time = platform::UtcToLocalFileTime(st.mtime);
    entry->Size = st.size;
    entry->Link = st.isLink;
  }
  ReadAttributes(entry);
}

bool TDirectory::Exists(const std::string& path) { return platform::FileExists(path); }

std::string BackupName(const std::string& path) {
  std::string name = NamePart(path);
  size_t dot = name.find_last_of('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (ext.size() >= 3) ext.pop_back();
  return FolderPart(path) + stem + ".~" + ext;
}

bool TDirectory::MakeBackup(const std::string& path) {
  const std::string backup = BackupName(path);
  platform::FileStat st;
  const bool pathReadOnly = platform::StatPath(path, st) && (st.attributes & kAttrReadOnly);
  // A name like "x.~~~" is its own backup name: removing the old backup
  // would remove the file itself.
  bool ok = backup != path;
  if (ok && Exists(backup)) {
    platform::FileStat bst;
    if (pathReadOnly && platform::StatPath(backup, bst) && (bst.attributes & kAttrReadOnly))
      ok = platform::SetReadOnly(backup, false);
    if (ok) ok = platform::RemoveFile(backup);
  }
  // The target keeps its name until the copy replaces it, so a copy that
  // fails leaves it in place; the backup is a second name or a copy of it.
  if (ok) ok = platform::KeepUnderSecondName(path, backup);
  if (ok) return true;
  ShowMessage(MsgKind::Warning, "Cannot create backup file - " + backup);
  return false;
}

bool TDirectory::CopyEntry(TEntry* entry, TFolderMechanism* target) {
  if (!dynamic_cast<TDirectory*>(target)) return false;
  Prompt().ProcessMessages();
  if (CancelRequested) return false;
  const std::string source = FullPath(entry);
  const std::string dest = CounterpartPath(entry);
  if (platform::CopyFileSafe(source, dest)) return true;
  ShowMessage(MsgKind::Error, "Could not copy " + source + "\r to " + dest +
                                  "\r\rError Code = " + std::to_string(ErrorCodeNumber(errno)));
  return false;
}

bool TDirectory::DeleteEntry(TEntry* entry) {
  const std::string path = FullPath(entry);
  // A link goes by itself: its target's permissions are not the link's.
  if (!entry->Link && (entry->Attributes & kAttrReadOnly)) platform::SetReadOnly(path, false);
  if (platform::RemoveFile(path)) return true;
  ShowMessage(MsgKind::Error, "Could not delete " + path);
  return false;
}

bool TDirectory::RenameEntry(TEntry* entry, const std::string& newName) {
  const std::string oldPath = FullPath(entry);
  // A rename needs no write permission on the entry, so a read-only one is
  // renamed as it is. A new name must be a name within the same folder: one
  // with a folder part would move the entry, and cutting it to its last part
  // would rename it to something the user did not type.
  const bool isName = !newName.empty() && newName != "." && newName != ".." &&
                      newName.find_first_of(std::string("/\0", 2)) == std::string::npos;
  const std::string newPath = FolderPart(oldPath) + newName;
  if (isName && (newPath == oldPath || platform::RenameNoReplace(oldPath, newPath))) {
    entry->Name = newName;
    return true;
  }
  ShowMessage(MsgKind::Error, "Could not rename " + oldPath);
  return false;
}

bool TDirectory::RemoveFolder() {
  const std::string path = FullPath(Folder);
  if (!Folder->Link && (Folder->Attributes & kAttrReadOnly)) platform::SetReadOnly(path, false);
  if (platform::RemoveDirectory(path)) return true;
  ShowMessage(MsgKind::Warning, "Cannot remove folder " + path);
  return false;
}

bool TDirectory::OpenEntry(TEntry* entry) {
  const std::string path = FullPath(entry);
  if (platform::StartDetached({OpenCommand, path})) return true;
  ShowMessage(MsgKind::Error,
              "Could not open " + path + "\r\rError Code = " + std::to_string(ErrorCodeNumber(errno)));
  return false;
}

int ChecksumFile(const std::string& path, uint32_t& sum, bool& readFailed, TDigest* digest) {
  sum = 0;
  readFailed = false;
  platform::FileStat st;
  if (!platform::StatPath(path, st)) return errno;
  if (st.attributes & kAttrSystem) return EINVAL;  // devices are never read
  platform::TFd fd(platform::OpenPath(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  TDigestState state(digest != nullptr);
  int64_t left = st.size;
  char buf[16384];
  while (left > 0) {
    ssize_t n =
        ::read(fd.get(), buf,
               sizeof buf < static_cast<uint64_t>(left) ? sizeof buf : static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      readFailed = true;
      return errno;
    }
    if (n == 0) break;  // the file became shorter
    sum = UpdateChecksum(sum, buf, static_cast<size_t>(n));
    state.Update(buf, static_cast<size_t>(n));
    left -= n;
  }
  if (digest) *digest = state.Digest();
  return 0;
}

uint32_t TDirectory::EntryChecksum(TEntry* entry) {
  std::optional<TDigest> unused;
  return EntryChecksumAndDigest(entry, unused);
}

uint32_t TDirectory::EntryChecksumAndDigest(TEntry* entry, std::optional<TDigest>& digest) {
  const std::string path = FullPath(entry);
  uint32_t sum = 0;
  bool readFailed = false;
  TDigest d{};
  digest.reset();
  const int e = ChecksumFile(path, sum, readFailed, &d);
  if (e == 0) {
    digest = d;
    return sum;
  }
  if (!readFailed) ThrowOpenError(path, e);
  if (e == EIO) {
    ShowMessage(MsgKind::Warning,
                "Error processing " + path + "\r" + std::strerror(e) + "\r\rCRC skipped.");
    return 0xFFFFFFFFu;
  }
  throw std::system_error(e, std::generic_category(), "Cannot read file \"" + path + "\"");
}

}  // namespace qv
