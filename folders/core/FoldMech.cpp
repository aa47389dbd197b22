#include "folders/core/FoldMech.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "folders/core/EntryCompare.h"
#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/FolderAt.h"
#include "platform/FolderPrefetch.h"
#include "platform/GitIgnore.h"
#include "platform/PathAt.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"

namespace qv {

std::string TDirectory::OpenCommand = "xdg-open";

// The errno is first turned into a DOS code. When that code only stands for an errno without a
// mapping, the second call gives back the errno, and that is shown instead; a negative answer
// means the DOS code itself is shown.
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

// Callers pass errno by value, so building the message text cannot change the error that is
// reported.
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

// The folders OpenListedFolder opened during one operation: the chain from
// a base down to the folder opened last, each level with its descriptor.
struct TOpenChain {
  std::vector<std::pair<const TFolder*, platform::TFd>> levels;
  int scopes = 0;
};
// Deep chains keep descriptors for their first levels only; a folder below
// that is opened from the deepest one kept.
constexpr size_t kMaxKeptLevels = 64;

TOpenChain& Chain() {
  thread_local TOpenChain chain;
  return chain;
}

// The folder holding `entry`, opened as listed; a base folder's own folder
// by its path, as the user named the base.
platform::TFd OpenFolderOf(const TEntry* entry, std::string& name) {
  if (entry->Parent) {
    name = entry->Name.str();
    return OpenListedFolder(entry->Parent);
  }
  std::string path = entry->Name.str();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  name = NamePart(path);
  std::string dir = FolderPart(path);
  if (dir.empty()) dir = ".";
  return platform::TFd(platform::OpenFolderAt(AT_FDCWD, dir, true, nullptr));
}

}  // namespace

TListedFolders::TListedFolders() { ++Chain().scopes; }

TListedFolders::~TListedFolders() {
  if (--Chain().scopes == 0) Chain().levels.clear();
}

void ForgetListedFolder(const TFolder* folder) {
  auto& levels = Chain().levels;
  for (size_t i = 0; i < levels.size(); ++i)
    if (levels[i].first == folder) {
      levels.erase(levels.begin() + static_cast<long>(i), levels.end());
      return;
    }
}

platform::TFd OpenListedFolder(const TFolder* folder) {
  // A folder that is one of its own ancestors is listed but never entered
  // (so no folder below one is in the tree).
  if (LeadsUpTree(folder)) {
    errno = ELOOP;
    return platform::TFd();
  }
  std::vector<const TFolder*> path;
  for (const TFolder* f = folder; f; f = f->Parent) path.push_back(f);
  std::reverse(path.begin(), path.end());
  TOpenChain& chain = Chain();
  auto& levels = chain.levels;
  size_t k = 0;
  while (k < levels.size() && k < path.size() && levels[k].first == path[k]) ++k;
  levels.erase(levels.begin() + static_cast<long>(k), levels.end());
  auto identity = [](const TFolder* f, platform::FolderId& id) {
    if (!f->HasIdentity) return static_cast<const platform::FolderId*>(nullptr);
    id = {f->Device, f->Inode};
    return static_cast<const platform::FolderId*>(&id);
  };
  platform::TFd cur;
  platform::FolderId id;
  if (k == 0) {
    // The base as the user named it: a link there is the user's own choice.
    cur.reset(platform::OpenFolderAt(AT_FDCWD, path[0]->Name.str(), true, identity(path[0], id)));
    if (!cur) return cur;
    k = 1;
    if (chain.scopes > 0)
      levels.emplace_back(path[0], platform::TFd(::fcntl(cur.get(), F_DUPFD_CLOEXEC, 0)));
  } else {
    cur.reset(::fcntl(levels[k - 1].second.get(), F_DUPFD_CLOEXEC, 0));
    if (!cur) return cur;
  }
  for (size_t i = k; i < path.size(); ++i) {
    const TFolder* f = path[i];
    platform::TFd next(platform::OpenFolderAt(cur.get(), f->Name.str(), f->Link, identity(f, id)));
    if (!next) return next;
    cur = std::move(next);
    if (chain.scopes > 0 && levels.size() == i && i < kMaxKeptLevels)
      levels.emplace_back(f, platform::TFd(::fcntl(cur.get(), F_DUPFD_CLOEXEC, 0)));
  }
  return cur;
}

std::string ChangedFolderText(int err) {
  if (err == ELOOP)
    return "\r\rThe folder is a link to a folder above it, so nothing is changed through it.";
  if (err != ESTALE) return std::string();
  return "\r\rThe folder is no longer the one that was listed (it was replaced, moved or "
         "turned into a link), so it was left alone.";
}

bool IsFolderMask(std::string_view mask) { return !mask.empty() && mask.back() == '/'; }

TFolderMechanism::TNameMask::TNameMask(std::string mask) : pattern(std::move(mask)) {
  if (!pattern.empty() && pattern[0] == '-') {
    exclude = true;
    pattern.erase(0, 1);
  }
  if (IsFolderMask(pattern)) pattern.pop_back();
  if (pattern == "*.") {
    pattern = "*.*";
    noExtension = true;
  }
}

bool TFolderMechanism::TNameMask::Matches(std::string_view name) const {
  if (noExtension && name.find('.') != std::string_view::npos) return false;
  return platform::MatchMask(pattern, name);
}

TFolderMechanism::TMaskPass::TMaskPass(std::string fileMask, bool withHidden)
    : mask(std::move(fileMask)), showHidden(withHidden) {}

TFolderMechanism::TMaskPass::TMaskPass(const std::vector<std::string>* masks, bool withHidden)
    : mask("*.*"), folders(true), showHidden(withHidden) {
  if (!masks) return;
  for (const auto& m : *masks) {
    if (!IsFolderMask(m)) continue;
    TNameMask n(m);
    (n.exclude ? leftOut : chosen).push_back(std::move(n));
  }
}

bool TFolderMechanism::TMaskPass::Takes(std::string_view name, bool isFolder,
                                        uint32_t attributes) const {
  if (isFolder != folders) return false;
  if (!showHidden && (attributes & (kAttrHidden | kAttrSystem))) return false;
  if (!folders) return mask.Matches(name);
  auto matches = [name](const TNameMask& m) { return m.Matches(name); };
  if (!chosen.empty() && std::none_of(chosen.begin(), chosen.end(), matches)) return false;
  return std::none_of(leftOut.begin(), leftOut.end(), matches);
}

TFolderMechanism::TListingView TFolderMechanism::ListingView() const {
  TListingView view;
  if (const TTreeCompare* tree = TreeOf(Folder)) {
    view.showHidden = tree->ShowHidden;
    view.showFolders = tree->ShowFolders;
    view.shift =
        static_cast<int64_t>(tree->TimeZoneHours(Side(Folder))) * platform::kFileTimeUnitsPerHour;
  }
  return view;
}

bool TDirectory::Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                           const TEnumVisitor& visitor) {
  const std::string path = FullPath(Folder);
  TTreeCompare* tree = TreeOf(Folder);
  const TListingView view = ListingView();
  const int64_t offset = platform::LocalOffset();

  // One read of the folder serves every mask.
  // A side without a base folder lists nothing (not the working folder).
  std::vector<platform::FolderItem> items;
  platform::FileStat self;
  bool selfOk = false;
  if (path.empty()) return true;
  if (!platform::ReadListing(tree ? tree->FolderAhead() : readAhead_, path, items, selfOk, self)) {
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

  // What git ignores is left out before any mask sees it.
  std::vector<bool> ignored;
  if (const platform::TGitIgnore* git = tree ? tree->GitIgnore(Side(Folder)) : nullptr) {
    const std::string& base = tree->Base(Side(Folder));
    std::string_view rel;
    if (path.size() > base.size()) rel = std::string_view(path).substr(base.size());
    while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    ignored.reserve(items.size());
    for (const auto& it : items) ignored.push_back(git->Ignored(rel, it.name, it.st.isDir));
  }

  bool stop = false;
  auto listMask = [&](const TMaskPass& pass) {
    for (size_t i = 0; i < items.size(); ++i) {
      const auto& it = items[i];
      const platform::FileStat& st = it.st;
      if (!ignored.empty() && ignored[i]) continue;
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
      e->Time = st.mtime + view.shift + offset;
      e->Link = st.isLink;
      visitor(Folder, std::move(e), pass.exclude(), stop);
      if (stop) return;
    }
  };
  return ListEachMask(filesOnly, view.showFolders, view.showHidden, masks, stop, listMask);
}

// When the path cannot be reached, the entry silently keeps the attributes it had.
void TDirectory::ReadAttributes(TEntry* entry) {
  platform::FileStat st;
  if (platform::StatPath(FullPath(entry), st)) entry->Attributes = st.attributes;
}

bool TDirectory::WriteAttributes(TEntry* entry) {
  const std::string path = FullPath(entry);
  std::string name;
  platform::TFd dir = OpenFolderOf(entry, name);
  if (dir && platform::SetReadOnlyAt(dir.get(), name, entry->Attributes & kAttrReadOnly, entry->Link))
    return true;
  const int err = errno;
  ShowMessage(MsgKind::Error, "Could not set file attributes of " + path + "\rError Code = " +
                                  std::to_string(ErrorCodeNumber(err)) + ChangedFolderText(err));
  return false;
}

bool TDirectory::ShiftTime(TEntry* entry, int hours) {
  const std::string path = FullPath(entry);
  if (!entry->IsFolder() && hours != 0) {
    platform::FileStat st;
    if (!platform::StatPath(path, st)) ThrowOpenError(path, errno);
    entry->Time = platform::UtcToLocalFileTime(st.mtime);
    std::string name;
    platform::TFd dir = OpenFolderOf(entry, name);
    if (!dir ||
        !platform::SetModTimeAt(dir.get(), name,
                                st.mtime + static_cast<int64_t>(hours) * platform::kFileTimeUnitsPerHour,
                                entry->Link))
      ThrowOpenError(path, errno);
  }
  ReadAttributes(entry);
  return false;
}

// A file that cannot be reached throws, while a folder gets only its attributes reread and keeps
// its other fields.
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

// Only the last dot counts, and an extension of three or more characters loses its last one so
// that the "~" has room: page.html gives page.~htm, a.tar.gz gives a.tar.~gz. Names such as
// page.html and page.htmx therefore share one backup name.
std::string BackupName(const std::string& path) {
  std::string name = NamePart(path);
  size_t dot = name.find_last_of('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (ext.size() >= 3) ext.pop_back();
  return FolderPart(path) + stem + ".~" + ext;
}

std::string ChooseBackupName(int dir, const std::string& name) {
  const std::string classic = BackupName(name);
  // Another file whose backup name is `backup` as well.
  auto shared = [&](const std::string& backup) {
    const size_t mark = backup.rfind(".~");
    if (mark == std::string::npos) return false;
    const std::string stem = backup.substr(0, mark);
    const std::string ext = backup.substr(mark + 2);
    // The only names that shorten to it: the extension itself, or it with
    // one more byte (and, without one, the bare stem and the stem and dot).
    std::vector<std::string> names = {stem + "." + ext};
    for (int c = 1; c < 256; ++c)
      if (c != '/' && c != '.') names.push_back(stem + "." + ext + static_cast<char>(c));
    if (ext.empty()) names.push_back(stem);
    for (const std::string& other : names) {
      if (other == name || BackupName(other) != backup) continue;
      struct stat st;
      if (platform::StatEntryAt(dir, other, st) && !S_ISDIR(st.st_mode)) return true;
    }
    return false;
  };
  if (classic != name && !shared(classic)) return classic;
  // A name ending in a dot would give a classic name again ("Make." ->
  // "Make.~").
  const std::string whole = name + (name.back() == '.' ? "bak~" : "~");
  if (whole.size() > 255 || shared(whole)) return std::string();
  return whole;
}

bool TDirectory::MakeBackup(const std::string& path) {
  // The path is a file of this folder; it is reached through the folder as
  // listed, never through the path.
  const std::string name = NamePart(path);
  platform::TFd dir;
  if (FolderPart(path) == AddBackslash(FullPath(Folder))) dir = OpenListedFolder(Folder);
  else dir.reset(platform::OpenFolderAt(AT_FDCWD, FolderPart(path), true, nullptr));
  std::string backup = dir ? ChooseBackupName(dir.get(), name) : BackupName(name);
  bool ok = dir && !backup.empty();
  int err = dir ? 0 : errno;
  struct stat st, bst;
  const bool pathReadOnly =
      ok && ::fstatat(dir.get(), name.c_str(), &st, 0) == 0 && !(st.st_mode & S_IWUSR);
  if (ok && platform::StatEntryAt(dir.get(), backup, bst)) {
    // An old backup goes as a name: a link there is removed, never followed.
    if (S_ISDIR(bst.st_mode)) ok = false;
    if (ok && pathReadOnly && S_ISREG(bst.st_mode) && !(bst.st_mode & S_IWUSR))
      ok = platform::SetReadOnlyAt(dir.get(), backup, false, false);
    if (ok) ok = platform::RemoveFileAt(dir.get(), backup);
  }
  // The target keeps its name until the copy replaces it, so a copy that
  // fails leaves it in place; the backup is a second name or a copy of it.
  if (ok) ok = platform::KeepUnderSecondNameAt(dir.get(), name, backup);
  if (ok) return true;
  if (err == 0) err = errno;
  if (backup.empty()) backup = BackupName(name);
  ShowMessage(MsgKind::Warning,
              "Cannot create backup file - " + FolderPart(path) + backup + ChangedFolderText(err));
  return false;
}

bool TDirectory::CopyEntry(TEntry* entry, TFolderMechanism* target) {
  if (!dynamic_cast<TDirectory*>(target)) {
    // A side off the disk that may change takes the file itself; into one
    // that may not (an archive opened in a folder side) the copy stops, and
    // says why.
    if (target->Store() && !target->Store()->ReadOnly()) return target->TakeFile(entry);
    const std::string refusal = SideRefusal("copy to", target->Folder);
    if (!refusal.empty()) ShowMessage(MsgKind::Error, refusal);
    return false;
  }
  Prompt().ProcessMessages();
  if (CancelRequested) return false;
  const std::string source = FullPath(entry);
  // The copy goes to the counterpart (the partner's name where a pair
  // differs in case only), through the target mechanism's folder opened as
  // listed when that is the counterpart's folder, as the operations give it.
  std::string dest = CounterpartPath(entry);
  if (dest.empty()) dest = AddBackslash(FullPath(target->Folder)) + entry->Name.str();
  const std::string destName = NamePart(dest);
  std::string name;
  platform::TFd from = OpenFolderOf(entry, name);
  platform::TFd to;
  if (from && FolderPart(dest) == AddBackslash(FullPath(target->Folder))) {
    to = OpenListedFolder(target->Folder);
  } else if (from) {
    to.reset(platform::OpenFolderAt(AT_FDCWD, FolderPart(dest), true, nullptr));
  }
  int err = errno;
  if (from && to) {
    struct stat st;
    // A link that leads nowhere is copied as the link it is.
    const bool danglingLink = entry->Link && platform::StatEntryAt(from.get(), name, st) &&
                              S_ISLNK(st.st_mode) && ::fstatat(from.get(), name.c_str(), &st, 0) != 0;
    if (danglingLink ? platform::CopyLinkAt(from.get(), name, to.get(), destName)
                     : platform::CopyFileAt(from.get(), name, entry->Link, to.get(), destName))
      return true;
    // A link where the listing saw a file is not the file listed.
    err = errno == ELOOP && !entry->Link ? ESTALE : errno;
  }
  ShowMessage(MsgKind::Error, "Could not copy " + source + "\r to " + dest + "\r\rError Code = " +
                                  std::to_string(ErrorCodeNumber(err)) + ChangedFolderText(err));
  return false;
}

bool TDirectory::DeleteEntry(TEntry* entry) {
  const std::string path = FullPath(entry);
  std::string name;
  platform::TFd dir = OpenFolderOf(entry, name);
  // Removing a name needs no write permission on the file itself, so a
  // read-only file goes as it is; a folder at the name is left alone.
  if (dir && platform::RemoveFileAt(dir.get(), name)) return true;
  ShowMessage(MsgKind::Error, "Could not delete " + path + ChangedFolderText(errno));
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
  int err = 0;
  if (isName) {
    std::string name;
    platform::TFd dir = OpenFolderOf(entry, name);
    if (dir && (newName == name || platform::RenameNoReplaceAt(dir.get(), name, newName))) {
      entry->Name = newName;
      return true;
    }
    err = errno;
  }
  ShowMessage(MsgKind::Error, "Could not rename " + oldPath + ChangedFolderText(err));
  return false;
}

bool TDirectory::RemoveFolder() {
  const std::string path = FullPath(Folder);
  std::string name;
  platform::TFd dir = OpenFolderOf(Folder, name);
  if (dir && !Folder->Link && (Folder->Attributes & kAttrReadOnly))
    platform::SetReadOnlyAt(dir.get(), name, false, false);
  if (dir && platform::RemoveFolderAt(dir.get(), name, Folder->Link)) return true;
  ShowMessage(MsgKind::Warning, "Cannot remove folder " + path + ChangedFolderText(errno));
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
  struct stat st;
  // Devices, sockets and pipes are never opened (EINVAL).
  platform::TFd fd(platform::OpenRegularFile(path, st));
  if (!fd) return errno;
  TDigestState state(digest != nullptr);
  int64_t left = st.st_size;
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
