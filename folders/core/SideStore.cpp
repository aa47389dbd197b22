/*
 * Gives folder comparison one way to read, hash, compare and copy entries whether they lie on disk
 * or in a store. An entry leads to a TFolderMechanism, its own for a folder and its parent's for a
 * file, and the mechanism may name a TSideStore. Contents flow from OpenContents through a
 * TContentsReader in chunks to a hash, to CompareReaders, or to a new file. CompareOffDisk decides
 * between hashing, reading and comparing local copies, and answers false when the plain disk
 * comparison should do the work. Local copies share one temporary folder for the process, removed
 * at exit.
 */
#include "folders/core/SideStore.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "folders/core/EntryCompare.h"
#include "folders/core/Folders.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "platform/CryptoHash.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/FolderAt.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"

namespace qv {

namespace {

constexpr size_t kChunk = 256 * 1024;

// Reads from a descriptor it takes over by move. As with any TContentsReader here, 0 means the end
// and -1 a failure described in Error.
class TFdReader : public TContentsReader {
 public:
  explicit TFdReader(platform::TFd fd) : fd_(std::move(fd)) {}
  long Read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<long>(n);
      // A signal interrupted the read before any data came, so it is simply tried again.
      if (errno == EINTR) continue;
      Error = std::strerror(errno);
      return -1;
    }
  }

 private:
  platform::TFd fd_;
};

// The returned pointer is borrowed from the folder that owns the mechanism. Null comes back for a
// null entry, a file without a parent or a folder without a mechanism.
TFolderMechanism* MechanismOf(const TEntry* e) {
  if (!e) return nullptr;
  const TFolder* f = e->IsFolder() ? static_cast<const TFolder*>(e) : e->Parent;
  return f && f->Mechanism ? f->Mechanism.get() : nullptr;
}

// Asks the parent even when the entry is itself a folder, unlike MechanismOf.
TFolderMechanism* FileMechanism(const TEntry* e) {
  return e && e->Parent ? e->Parent->Mechanism.get() : nullptr;
}

void WarnUnreadable(const TEntry* e, const std::string& why) {
  ShowMessage(MsgKind::Warning, "Error processing " + FullPath(e) + "\r" + why + "\r\rCRC skipped.");
}

// Keeps the trailing slash: "/a/b/c.txt" gives "/a/b/". Callers rely on it when comparing with
// AddBackslash paths and when stepping upwards.
std::string FolderOf(const std::string& path) {
  return path.substr(0, path.size() - platform::FileNamePart(path).size());
}

// Callback for nftw; a nonzero result ends the walk.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// The private folder of this run's local copies, made on first use.
std::string CopiesFolder(std::string& error) {
  static std::mutex lock;
  static std::string folder;
  // The lock covers both the test and the creation, so two threads cannot make two folders.
  std::lock_guard<std::mutex> hold(lock);
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva-copies-XXXXXX";
    // mkdtemp fills in the X's in place and makes the folder accessible to its owner only. On
    // failure `folder` stays empty, so a later call tries again.
    if (!::mkdtemp(pattern.data())) {
      error = std::strerror(errno);
      return std::string();
    }
    folder = pattern;
    static const std::string& made = folder;
    // FTW_DEPTH visits contents before their folder, which could not be removed while full, and
    // FTW_PHYS keeps the walk from following symbolic links out of it. Registered after `folder`
    // was constructed, the handler runs before that string is destroyed.
    std::atexit([] { ::nftw(made.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); });
  }
  return folder;
}

}  // namespace

// ---- mechanisms --------------------------------------------------------------

std::unique_ptr<TContentsReader> TFolderMechanism::OpenContents(TEntry* entry, std::string& error) {
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
  platform::TFd fd(::open(FullPath(entry).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<TFdReader>(std::move(fd));
}

std::unique_ptr<TContentsReader> TDirectory::OpenContents(TEntry* entry, std::string& error) {
  std::string name = entry->Name.str();
  platform::TFd dir = OpenListedFolder(entry->Parent);
  platform::TFd fd;
  // The name is resolved against the opened parent folder rather than through the full path again.
  if (dir) fd.reset(::openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  // The check is made on the open descriptor, so it is about the very file that will be read. A
  // pipe, device or folder is turned down here.
  if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    error = "it is not a regular file";
    return nullptr;
  }
  if (!fd) {
    error = std::strerror(errno) + ChangedFolderText(errno);
    return nullptr;
  }
  return std::make_unique<TFdReader>(std::move(fd));
}

bool TFolderMechanism::Hash(TEntry* entry, std::string_view kind, std::string& value,
                            std::string& error) {
  std::unique_ptr<platform::TCryptoHash> crypto;
  // xxh3-128 is computed by TDigestState, and other kinds need a TCryptoHash. That is started
  // before the contents are opened, so an unsupported kind fails without any reading.
  if (kind != "xxh3-128") {
    crypto = platform::TCryptoHash::Start(kind, error);
    if (!crypto) return false;
  }
  auto reader = OpenContents(entry, error);
  if (!reader) return false;
  TDigestState state;
  std::vector<char> buffer(kChunk);
  for (;;) {
    const long n = reader->Read(buffer.data(), buffer.size());
    if (n < 0) {
      error = reader->Error;
      return false;
    }
    if (n == 0) break;
    if (crypto) crypto->Update(buffer.data(), static_cast<size_t>(n));
    else state.Update(buffer.data(), static_cast<size_t>(n));
  }
  // `value` is set only once the end was reached, so a failed read never leaves a partial hash in
  // it.
  value = crypto ? crypto->Hex() : DigestText(state.Digest());
  return true;
}

bool TDirectory::CanHash(std::string_view kind) const {
  return kind == "xxh3-128" || platform::CryptoHashAvailable(kind);
}

bool TFolderMechanism::TakeFile(TEntry* source) {
  ShowMessage(MsgKind::Error, "Could not copy " + FullPath(source) + "\r to " + FullPath(Folder));
  return false;
}

bool TFolderMechanism::CreateFolder(const std::string& name, TFolder* made) {
  ShowMessage(MsgKind::Information, "Error creating folder\r" + AddBackslash(FullPath(Folder)) + name);
  return false;
}

// The last piece may be shorter than asked for; once `at_` reaches the end, n is 0, which readers
// take as the end.
long TBytesReader::Read(char* buffer, size_t size) {
  const size_t n = std::min(size, bytes_.size() - at_);
  std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return static_cast<long>(n);
}

bool TReadOnlyMechanism::Refuse(const std::string& what, const TEntry* entry) const {
  ShowMessage(MsgKind::Error, SideRefusal(what, entry));
  return false;
}

bool TReadOnlyMechanism::RemoveFolder() { return Refuse("delete", Folder); }

bool TReadOnlyMechanism::MakeBackup(const std::string& path) {
  ShowMessage(MsgKind::Error, "Cannot make a backup of " + path + "\r\rIt is in " + Store()->Describe() +
                                  ", which is never changed.");
  return false;
}

bool TReadOnlyMechanism::CopyEntry(TEntry* entry, TFolderMechanism* target) {
  // A file going to a store that can be written is left to that store's own TakeFile, which may
  // need other steps than writing into a folder.
  if (const TSideStore* to = target->Store(); to && !to->ReadOnly() && !entry->IsFolder())
    return target->TakeFile(entry);
  if (target->Store() || SnapshotOf(target->Folder)) return Refuse("copy", target->Folder);
  if (entry->IsFolder()) return Refuse("copy", entry);
  return CopyIntoFolder(entry, target);
}

bool TReadOnlyMechanism::OpenEntry(TEntry* entry) {
  std::string error;
  // An application needs a real path, so a stored file is copied out first.
  const std::string copy = LocalCopyOf(entry, error);
  if (!copy.empty() && platform::StartDetached({TDirectory::OpenCommand, copy})) return true;
  ShowMessage(MsgKind::Error, "Could not open " + FullPath(entry) + "\r\r" +
                                  (error.empty() ? std::string(std::strerror(errno)) : error));
  return false;
}

// ---- sides -----------------------------------------------------------------------

TSideStore* StoreOf(const TEntry* e) {
  const TFolderMechanism* m = MechanismOf(e);
  return m ? m->Store() : nullptr;
}

TSideStore* StoreOfSide(const TTreeCompare& tree, TSide side) { return StoreOf(tree.Folder(side)); }

bool TimesComparable(const TEntry* l, const TEntry* r) {
  // One side whose store does not keep times is enough to make the comparison meaningless. A side
  // without a store counts as keeping them.
  for (const TEntry* e : {l, r})
    if (const TSideStore* s = StoreOf(e); s && !s->KeepsTimes()) return false;
  return true;
}

// Cuts both times down to the coarser grain of the two sides, so a time that lost precision in one
// store does not look older than its source.
std::pair<int64_t, int64_t> ComparableTimes(const TEntry* l, const TEntry* r) {
  int64_t grain = 1;
  for (const TEntry* e : {l, r})
    if (const TSideStore* s = StoreOf(e)) grain = std::max(grain, s->TimeGrain());
  // Rounds down below zero too, where % gives a negative remainder: with a grain of 10, 27 becomes
  // 20 and -3 becomes -10, not 0.
  auto cut = [grain](int64_t t) {
    const int64_t m = t % grain;
    return t - (m < 0 ? m + grain : m);
  };
  return {cut(l->Time), cut(r->Time)};
}

// An empty result means there is no objection. Snapshots are asked first because they word their
// own refusal.
std::string SideRefusal(const std::string& what, const TEntry* entry) {
  if (std::string refusal = SnapshotRefusal(what, entry); !refusal.empty()) return refusal;
  const TSideStore* store = StoreOf(entry);
  if (!store || !store->ReadOnly()) return std::string();
  return "Cannot " + what + " " + FullPath(entry) + "\r\rIt is in " + store->Describe() +
         ", which is never changed.";
}

// Only the receiving side's store matters here, as copying leaves the source alone.
std::string SideCopyRefusal(const TTreeCompare& tree, TSide from) {
  if (std::string refusal = SnapshotCopyRefusal(tree, from); !refusal.empty()) return refusal;
  const TSideStore* to = StoreOfSide(tree, Other(from));
  if (to && to->ReadOnly())
    return "Cannot copy to " + to->Place() + "\r\rIt is " + to->Describe() + ", which is never changed.";
  return std::string();
}

bool SideChangeable(const TTreeCompare& tree, TSide side) {
  if (SnapshotOfSide(tree, side)) return false;
  const TSideStore* store = StoreOfSide(tree, side);
  return !store || !store->ReadOnly();
}

// Returns 0 for equal contents, 1 for different and -1 for a failed read, with the reason in
// `error`.
int CompareReaders(TContentsReader& a, TContentsReader& b, std::string& error) {
  std::vector<char> x(kChunk), y(kChunk);
  size_t hx = 0, hy = 0;  // bytes held of each, not compared yet
  bool endX = false, endY = false;
  for (;;) {
    // A reader may return fewer bytes than asked for, so each buffer is filled until full or at
    // the end. Without this, one side giving 100 bytes and the other 60 would look different
    // though the contents agree.
    while (!endX && hx < kChunk) {
      const long n = a.Read(x.data() + hx, kChunk - hx);
      if (n < 0) {
        error = a.Error;
        return -1;
      }
      if (n == 0) endX = true;
      hx += static_cast<size_t>(n);
    }
    while (!endY && hy < kChunk) {
      const long n = b.Read(y.data() + hy, kChunk - hy);
      if (n < 0) {
        error = b.Error;
        return -1;
      }
      if (n == 0) endY = true;
      hy += static_cast<size_t>(n);
    }
    // With both buffers filled as far as possible, unequal counts mean that one side ended first.
    if (hx != hy || std::memcmp(x.data(), y.data(), hx) != 0) return 1;
    // Contents of exactly one chunk do not end in the first round; the next round finds 0 bytes on
    // both sides and then returns 0.
    if (endX && endY) return 0;
    hx = hy = 0;
  }
}

// Returns 0 for same, 1 for different, -1 when neither side has a store and the caller must
// compare on disk, and -2 when a file could not be read and the user was already warned.
int SideContentsDiffer(const TEntry* l, const TEntry* r) {
  if (const int d = SnapshotContentsDiffer(l, r); d != -1) return d;
  TFolderMechanism* lm = FileMechanism(l);
  TFolderMechanism* rm = FileMechanism(r);
  if (!lm || !rm || (!lm->Store() && !rm->Store())) return -1;
  // The mechanisms take a non-const entry, though this function only reads through it.
  auto* le = const_cast<TEntry*>(l);
  auto* re = const_cast<TEntry*>(r);
  // By a hash of one kind, when both can give it; a side that cannot give
  // one for this file leaves the decision to the next way.
  auto byHash = [&](const std::string& kind) -> int {
    std::string a, b, error;
    if (!lm->Hash(le, kind, a, error)) {
      WarnUnreadable(l, error);
      return -2;
    }
    if (!rm->Hash(re, kind, b, error)) {
      WarnUnreadable(r, error);
      return -2;
    }
    return a == b ? 0 : 1;
  };
  const std::vector<std::string> lk = lm->HashKinds(), rk = rm->HashKinds();
  // The cheapest agreement comes first: a kind both sides list. Next comes a kind one side lists
  // and the other can compute, and only then are both contents read. The left side's order of
  // kinds wins when several are shared.
  for (const std::string& k : lk)
    if (std::find(rk.begin(), rk.end(), k) != rk.end()) return byHash(k);
  for (const std::string& k : lk)
    if (rm->CanHash(k)) return byHash(k);
  for (const std::string& k : rk)
    if (lm->CanHash(k)) return byHash(k);
  std::string error;
  auto a = lm->OpenContents(le, error);
  if (!a) {
    WarnUnreadable(l, error);
    return -2;
  }
  auto b = rm->OpenContents(re, error);
  if (!b) {
    WarnUnreadable(r, error);
    return -2;
  }
  const int d = CompareReaders(*a, *b, error);
  if (d < 0) {
    WarnUnreadable(l, error);
    return -2;
  }
  return d;
}

bool CompareOffDisk(const TEntry* l, const TEntry* r, const TFolderCompareRules& criteria,
                    const TRulesObject& rules, TContentsAnswer& answer) {
  // Text-based rules work on file contents by path, which hashes cannot stand in for, so both
  // sides are brought to local paths. Snapshots hold no contents and go on to the checksum way
  // below.
  if (criteria.UseTextBasedQC() && !SnapshotOf(l) && !SnapshotOf(r) && (StoreOf(l) || StoreOf(r))) {
    std::string error;
    const std::string lp = LocalCopyOf(l, error);
    // Not tried once the left copy failed, so `error` still tells of the left file.
    const std::string rp = lp.empty() ? std::string() : LocalCopyOf(r, error);
    if (rp.empty()) {
      WarnUnreadable(lp.empty() ? l : r, error);
      answer = TContentsAnswer::Skipped;
    } else {
      answer = QuickCompareFiles(lp, rp, criteria, rules);
    }
    // LocalCopyOf returns the entry's own path when it needs no copy. Comparing with FullPath
    // keeps the user's own file from being unlinked; only real copies are removed, also when the
    // other side failed.
    for (const std::string& copy : {lp, rp})
      if (!copy.empty() && copy != FullPath(copy == lp ? l : r)) {
        // The copy and the folders made for it, up to the run's own.
        std::string error2;
        const std::string root = CopiesFolder(error2);
        ::unlink(copy.c_str());
        // For root/Q/src/a.c this removes root/Q/src and then root/Q, and stops at "root/", whose
        // length is the root's plus one. A folder that is not empty ends the climb.
        for (std::string dir = FolderOf(copy); dir.size() > root.size() + 1;
             dir = FolderOf(dir.substr(0, dir.size() - 1)))
          if (::rmdir(dir.substr(0, dir.size() - 1).c_str()) != 0) break;
      }
    return true;
  }
  const int d = SideContentsDiffer(l, r);
  // `answer` is left untouched here, and the caller goes on to compare the files on disk.
  if (d == -1) return false;
  answer = d == 0   ? TContentsAnswer::Same
           : d == 1 ? TContentsAnswer::Different
                    : TContentsAnswer::Skipped;
  return true;
}

std::string LocalCopyOf(const TEntry* e, std::string& error) {
  // Without a store the entry's own path is returned and nothing is copied, so a caller must not
  // assume the result is its to delete.
  TFolderMechanism* m = FileMechanism(e);
  if (!m || !m->Store()) return FullPath(e);
  if (SnapshotOf(e)) {
    error = "a snapshot holds no contents";
    return std::string();
  }
  const std::string folder = CopiesFolder(error);
  if (folder.empty()) return std::string();
  // One folder a copy, so two files of one name never meet.
  std::string dir = folder + "/XXXXXX";
  // Replaces the X's in `dir` with a unique name, so everything below is built on the finished
  // path.
  if (!::mkdtemp(dir.data())) {
    error = std::strerror(errno);
    return std::string();
  }
  // Below it the place's own path, so the viewer's caption and an
  // application's title say where the file is from ("repo@v1/src/main.c");
  // only its name where those folders cannot be made.
  std::string path = dir + "/" + e->Name.str();
  std::string place = FullPath(e);
  while (!place.empty() && place.front() == '/') place.erase(0, 1);
  std::string made = dir;
  // A very long place is not mirrored, which leaves room under the system's path limit; the file
  // then lies directly in `dir`.
  bool mirrored = place.size() < 1024;
  for (size_t at = 0, slash; mirrored && (slash = place.find('/', at)) != std::string::npos;
       at = slash + 1) {
    made += "/" + place.substr(at, slash - at);
    // EEXIST is accepted because a folder already standing there serves as well. Any other failure
    // ends the loop and falls back to the bare name.
    mirrored = ::mkdir(made.c_str(), 0700) == 0 || errno == EEXIST;
  }
  if (mirrored) path = dir + "/" + place;
  auto reader = m->OpenContents(const_cast<TEntry*>(e), error);
  if (!reader) return std::string();
  std::vector<char> buffer(kChunk);
  platform::TReplaceOptions options;
  // Read-only for the owner, so an application that opens the copy does not save edits into a file
  // that is thrown away.
  options.mode = 0400;
  const int err = platform::ReplaceFile(
      path,
      [&](int fd) {
        for (;;) {
          const long n = reader->Read(buffer.data(), buffer.size());
          // Any read failure becomes EIO for ReplaceFile; the reader's Error keeps the real reason
          // and is preferred in the message below.
          if (n < 0) return EIO;
          if (n == 0) return 0;
          if (int w = platform::WriteAll(fd, std::string_view(buffer.data(), static_cast<size_t>(n))))
            return w;
        }
      },
      options);
  if (err != 0) {
    if (error.empty()) error = reader->Error.empty() ? std::strerror(err) : reader->Error;
    return std::string();
  }
  return path;
}

bool CopyIntoFolder(TEntry* source, TFolderMechanism* target) {
  Prompt().ProcessMessages();
  // Checked after messages were let through, so a Cancel pressed during the previous file stops
  // this one before anything is opened.
  if (CancelRequested) return false;
  std::string dest = CounterpartPath(source);
  // A source without a counterpart path goes into the target folder under its own name.
  if (dest.empty()) dest = AddBackslash(FullPath(target->Folder)) + source->Name.str();
  const std::string destName = platform::FileNamePart(dest);
  std::string error;
  int err = 0;
  platform::TFd to;
  // The target's own folder is opened as the one that was listed; any other destination is opened
  // by path.
  if (FolderOf(dest) == AddBackslash(FullPath(target->Folder))) to = OpenListedFolder(target->Folder);
  else to.reset(platform::OpenFolderAt(AT_FDCWD, FolderOf(dest), true, nullptr));
  std::unique_ptr<TContentsReader> reader;
  // errno is saved at once, before later calls can change it. The source is not opened when there
  // is nowhere to write.
  if (!to) err = errno;
  else reader = source->Parent->Mechanism->OpenContents(source, error);
  if (to && reader) {
    std::vector<char> buffer(kChunk);
    platform::TReplaceOptions options;
    // The read-only attribute carries over as a mode without write permission for anyone.
    options.mode = (source->Attributes & platform::kAttrReadOnly) ? 0444 : 0644;
    options.refuseReadOnly = false;  // the copy's questions asked about that already
    err = platform::ReplaceFileAt(
        to.get(), destName,
        [&](int fd) {
          for (;;) {
            const long n = reader->Read(buffer.data(), buffer.size());
            if (n < 0) return EIO;
            if (n == 0) break;
            if (int w = platform::WriteAll(fd, std::string_view(buffer.data(), static_cast<size_t>(n))))
              return w;
          }
          // Leaves the access time alone and sets the modification time from the entry. Its Time
          // is local while the file system keeps UTC, hence the conversion. It comes after the
          // last write, which would otherwise move the time to now.
          const struct timespec times[2] = {
              {0, UTIME_OMIT},
              platform::TimespecFromFileTime(platform::LocalToUtcFileTime(source->Time))};
          return ::futimens(fd, times) == 0 ? 0 : errno;
        },
        options);
    if (err == 0) return true;
    // EIO may come from either end, so the reader's text is used only if it recorded one.
    if (err == EIO && !reader->Error.empty()) error = reader->Error;
  }
  std::string why = error.empty() ? "Error Code = " + std::to_string(ErrorCodeNumber(err)) : error;
  ShowMessage(MsgKind::Error, "Could not copy " + FullPath(source) + "\r to " + dest + "\r\r" + why +
                                  ChangedFolderText(err));
  return false;
}

}  // namespace qv
