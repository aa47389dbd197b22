/*
 * Shows a folder tree kept on an rclone remote as one side of a comparison, by running the rclone
 * program for listings, contents and changes. OpenRemoteSide makes one store for the side, lists
 * the remote into it and hangs a mechanism on the base folder; Enumerate then gives each subfolder
 * it makes a mechanism that shares the store. Rows are built from the store's items, while file
 * bytes are streamed from a running rclone. Operations that change the remote report the path to
 * the store with Changed, and Enumerate asks the store whether a subfolder is stale before listing
 * it again.
 */
#include "sides/core/RemoteSide.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "folders/core/FoldMech.h"
#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "platform/ChildProcess.h"
#include "platform/CryptoHash.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Paths.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "sides/core/RemoteStore.h"
#include "sides/core/Sides.h"

namespace qv {

// Not const and outside the unnamed namespace, so other code can name another program before one
// is started.
std::string RcloneProgram = "rclone";

namespace {

using nlohmann::json;
using platform::kAttrFolder;
using platform::kAttrHidden;
using namespace rclone;

// Turns the output of a running rclone into file contents. The end of the output does not prove
// that the file came whole, since rclone may stop half-way, so the exit status decides between a
// plain end (0) and a failure (-1 with Error set).
class TRcloneReader : public TContentsReader {
 public:
  explicit TRcloneReader(std::unique_ptr<platform::TProgramOutput> out) : out_(std::move(out)) {}
  long Read(char* buffer, size_t size) override {
    // The program is let go at the first end or failure, so every later read gives 0; a caller has
    // to heed the first -1.
    if (!out_) return 0;
    const long n = out_->Read(buffer, size);
    if (n > 0) return n;
    std::string err;
    const int status = out_->Finish(err);
    out_.reset();
    if (n == 0 && status == 0) return 0;
    Error = RcloneError(err, status);
    return -1;
  }

 private:
  std::unique_ptr<platform::TProgramOutput> out_;
};

// The operations of one folder on the remote. Mechanisms of the same side hold the same store, so
// a change made through one folder is known to the others.
class TRemoteMechanism : public TFolderMechanism {
 public:
  TRemoteMechanism(TFolder* folder, std::shared_ptr<TRemoteStore> store)
      : TFolderMechanism(folder), store_(std::move(store)) {}

  TSideStore* Store() const override { return store_.get(); }

  bool Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                 const TEnumVisitor& visitor) override {
    const std::string rel = RelativePath(Folder);
    std::string error;
    bool ok = true;
    if (!Folder->Parent) {
      // OpenRemoteSide has already listed everything, and that listing serves the first time.
      // Afterwards, reading the base folder again means a full new listing, with the old hashes
      // dropped first and new ones started only when contents are compared.
      if (!store_->TakeFirstListing()) {
        store_->DropHashes();
        if (TTreeCompare* t = TreeOf(Folder); t && t->Criteria.CheckContents()) store_->StartHashes();
        ok = store_->ListAll(error);
      }
    } else if (store_->Stale(rel)) {
      ok = store_->ListFolder(rel, error);
    }
    if (!ok)
      ShowMessage(MsgKind::Error, "Cannot list " + store_->PathOf(rel) + "\r\r" + error +
                                      "\r\rIt is shown as it was listed before.");
    const TListingView view = ListingView();
    const std::vector<TItem> items = store_->Items(rel);
    bool stop = false;
    // Runs once for each pass ListEachMask makes. A visitor that sets stop ends the pass at once,
    // and the flag is shared with ListEachMask by reference.
    auto listMask = [&](const TMaskPass& pass) {
      for (const TItem& item : items) {
        const uint32_t attributes = Attributes(item.name, item.folder);
        if (!pass.Takes(item.name, item.folder, attributes)) continue;
        std::unique_ptr<TEntry> e;
        if (item.folder) {
          auto f = std::make_unique<TFolder>(Folder, item.name);
          f->Mechanism = std::make_unique<TRemoteMechanism>(f.get(), store_);
          e = std::move(f);
        } else {
          e = std::make_unique<TEntry>(Folder, item.name);
          e->Size = item.size;
          // The remote's times are UTC while entries hold local file time; the view's shift is
          // added on top.
          e->Time = platform::UtcToLocalFileTime(item.time) + view.shift;
        }
        e->Attributes = attributes;
        visitor(Folder, std::move(e), pass.exclude(), stop);
        if (stop) return;
      }
    };
    return ListEachMask(filesOnly, view.showFolders, view.showHidden, masks, stop, listMask);
  }

  void ReadAttributes(TEntry* entry) override {
    entry->Attributes = Attributes(entry->Name, entry->IsFolder());
  }
  // A remote keeps no attributes: there is nothing to write.
  bool WriteAttributes(TEntry* entry) override {
    // Whatever the caller had set on the entry is replaced by what its name and kind give.
    ReadAttributes(entry);
    return true;
  }

  // The entry's local time goes back to UTC for rclone, which takes the stamp as UTC. With a zone
  // two hours ahead, 14:30 and hours = 1 give 12:30 UTC, the stamp 13:30, and 15:30 in the entry.
  // The entry changes only after rclone succeeded.
  bool ShiftTime(TEntry* entry, int hours) override {
    const int64_t utc = platform::LocalToUtcFileTime(entry->Time) +
                        static_cast<int64_t>(hours) * platform::kFileTimeUnitsPerHour;
    const struct timespec ts = platform::TimespecFromFileTime(utc);
    struct tm t = {};
    char stamp[32];
    const time_t seconds = ts.tv_sec;
    if (!::gmtime_r(&seconds, &t) || !std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &t))
      return false;
    const std::string rel = RelOfEntry(entry);
    const platform::TRunResult r =
        Rclone({"touch", "--no-create", "--timestamp", stamp, store_->PathOf(rel)});
    if (r.Status == 0) {
      store_->Changed(rel);
      entry->Time += static_cast<int64_t>(hours) * platform::kFileTimeUnitsPerHour;
      return true;
    }
    ShowMessage(MsgKind::Error,
                "Could not change the time of " + FullPath(entry) + "\r\r" + RcloneError(r));
    return false;
  }

  // Folders carry nothing to compare: only a file is asked about.
  void ReadInfo(TEntry* entry) override {
    ReadAttributes(entry);
    if (entry->IsFolder()) return;
    const std::string rel = RelOfEntry(entry);
    const platform::TRunResult r = Rclone({"lsjson", "--stat", "--no-mimetype", store_->PathOf(rel)});
    // Parsing is told not to throw, so an unreadable answer reaches ItemFrom as a discarded value
    // and can be reported by the throw below, like a failed run.
    const json j = r.Status == 0 ? json::parse(r.Out, nullptr, false) : json();
    TItem item;
    std::string path;
    if (r.Status != 0 || !ItemFrom(j, item, path))
      throw std::system_error(
          ENOENT, std::generic_category(),
          "Cannot read " + FullPath(entry) + ": " +
              (r.Status != 0 ? RcloneError(r) : "rclone's answer could not be read"));
    entry->Size = item.size;
    entry->Time = platform::UtcToLocalFileTime(item.time);
  }

  // False says only that rclone did not confirm the path: one outside this remote and a run that
  // failed for another reason give the same answer.
  bool Exists(const std::string& path) override {
    std::string rel;
    if (!store_->RelOf(path, rel)) return false;
    return Rclone({"lsjson", "--stat", "--no-mimetype", store_->PathOf(rel)}).Status == 0;
  }

  // The backup is a copy on the remote under the backup name.
  bool MakeBackup(const std::string& path) override {
    std::string rel;
    const std::string backup = BackupName(path);
    std::string backupRel;
    // The reason shown when either path lies outside the store; a failed rclone run replaces it
    // with its own error.
    std::string why = "it is not on " + store_->Place();
    if (store_->RelOf(path, rel) && store_->RelOf(backup, backupRel)) {
      const platform::TRunResult r = Rclone({"copyto", store_->PathOf(rel), store_->PathOf(backupRel)});
      if (r.Status == 0) {
        store_->Changed(backupRel);
        return true;
      }
      why = RcloneError(r);
    }
    ShowMessage(MsgKind::Warning, "Cannot create backup file - " + backup + "\r\r" + why);
    return false;
  }

  // A folder on disk gets the file through CopyIntoFolder; a target with a store of its own
  // fetches it through TakeFile. A target with neither gives false without a message.
  bool CopyEntry(TEntry* entry, TFolderMechanism* target) override {
    if (dynamic_cast<TDirectory*>(target)) return CopyIntoFolder(entry, target);
    return target->Store() && target->TakeFile(entry);
  }

  // Uploaded under a hidden name beside the target and then moved onto it,
  // so a transfer that fails half-way leaves the target as it was.
  bool TakeFile(TEntry* source) override {
    // Lets waiting input be handled before the flag is looked at, so a cancel takes effect between
    // files.
    Prompt().ProcessMessages();
    if (CancelRequested) return false;
    std::string dest = CounterpartPath(source);
    if (dest.empty()) dest = AddBackslash(FullPath(Folder)) + source->Name.str();
    std::string rel, why;
    std::string from;
    std::string localCopy;
    if (!store_->RelOf(dest, rel)) {
      why = "it is not on " + store_->Place();
    } else if (auto* other = dynamic_cast<TRemoteMechanism*>(source->Parent->Mechanism.get())) {
      from = other->store_->PathOf(other->RelOfEntry(source));
    } else if (!StoreOf(source)) {
      // A relative path that begins with "-" is no option of rclone's.
      from = FullPath(source);
      if (from[0] == '-') from = "./" + from;
    } else {
      localCopy = LocalCopyOf(source, why);
      from = localCopy;
    }
    if (!from.empty()) {
      const std::string name = platform::FileNamePart(rel);
      // For "docs/a.txt" the upload goes to "docs/.~quorva-a.txt.partial". It lies in the target's
      // folder, and the leading dot makes it count as hidden here too.
      const std::string partial = JoinRel(FolderOfRel(rel), ".~quorva-" + name + ".partial");
      platform::TRunResult r = Rclone({"copyto", from, store_->PathOf(partial)});
      if (r.Status == 0) r = Rclone({"moveto", store_->PathOf(partial), store_->PathOf(rel)});
      // The local copy is only a stopover and goes whether or not the transfer worked.
      if (!localCopy.empty()) platform::RemoveFile(localCopy);
      // Reported before the status is checked, because a failed run may still have changed the
      // remote.
      store_->Changed(rel);
      if (r.Status == 0) return true;
      why = RcloneError(r);
      // What was sent so far goes; when even that fails, the message says
      // where it is.
      const platform::TRunResult gone = Rclone({"deletefile", store_->PathOf(partial)});
      // rclone exits with 3 for a folder not found and 4 for a file not found. A successful delete
      // is counted as 3, so no note is added; 0 means the part is still there, and any other
      // status leaves it open.
      const int left =
          gone.Status == 0 ? 3 : Rclone({"lsjson", "--stat", store_->PathOf(partial)}).Status;
      if (left == 0) why += "\r\rPart of it is left on the remote as " + store_->PathOf(partial) + ".";
      else if (left != 3 && left != 4)
        why += "\r\rPart of it may be left on the remote as " + store_->PathOf(partial) + ".";
    }
    ShowMessage(MsgKind::Error, "Could not copy " + FullPath(source) + "\r to " + dest + "\r\r" + why);
    return false;
  }

  bool CreateFolder(const std::string& name, TFolder* made) override {
    const std::string rel = JoinRel(RelativePath(Folder), name);
    const platform::TRunResult r = Rclone({"mkdir", store_->PathOf(rel)});
    if (r.Status == 0) {
      // The new folder needs its own mechanism on the same store before anything can be listed or
      // copied in it.
      made->Mechanism = std::make_unique<TRemoteMechanism>(made, store_);
      store_->Changed(rel);
      return true;
    }
    ShowMessage(MsgKind::Information,
                "Error creating folder\r" + store_->PathOf(rel) + "\r\r" + RcloneError(r));
    return false;
  }

  // Removes a single file, as rclone's deletefile does; folders go through RemoveFolder.
  bool DeleteEntry(TEntry* entry) override {
    const std::string rel = RelOfEntry(entry);
    const platform::TRunResult r = Rclone({"deletefile", store_->PathOf(rel)});
    store_->Changed(rel);
    if (r.Status == 0) return true;
    ShowMessage(MsgKind::Error, "Could not delete " + FullPath(entry) + "\r\r" + RcloneError(r));
    return false;
  }

  bool RenameEntry(TEntry* entry, const std::string& newName) override {
    const std::string oldPath = FullPath(entry);
    // The new name must be one path component. The length 2 keeps the NUL character in the set
    // searched for; without it the string would end after the slash.
    const bool isName = !newName.empty() && newName != "." && newName != ".." &&
                        newName.find_first_of(std::string("/\0", 2)) == std::string::npos;
    std::string why;
    // Without this the check below would find the entry itself under the new name and refuse.
    if (isName && newName == entry->Name.view()) return true;
    if (isName) {
      const std::string rel = RelOfEntry(entry);
      const std::string to = JoinRel(FolderOfRel(rel), newName);
      // rclone would replace what has the new name: the rename is refused.
      const platform::TRunResult there = Rclone({"lsjson", "--stat", store_->PathOf(to)});
      if (there.Status == 0) {
        why = "\r\r" + newName + " is there already.";
      } else if (there.Status != 3 && there.Status != 4) {
        why = "\r\r" + RcloneError(there);
      } else {
        const platform::TRunResult r = Rclone({"moveto", store_->PathOf(rel), store_->PathOf(to)});
        store_->Changed(rel);
        store_->Changed(to);
        if (r.Status == 0) {
          // The store knows items by path, so it has to learn that the folder's contents now lie
          // under the new one.
          if (entry->IsFolder()) store_->FolderRenamed(rel, to);
          entry->Name = newName;
          return true;
        }
        why = "\r\r" + RcloneError(r);
      }
    }
    ShowMessage(MsgKind::Error, "Could not rename " + oldPath + why);
    return false;
  }

  // rclone's rmdir removes only an empty folder, so the contents have to be deleted first.
  bool RemoveFolder() override {
    const std::string rel = RelativePath(Folder);
    const platform::TRunResult r = Rclone({"rmdir", store_->PathOf(rel)});
    store_->Changed(rel);
    if (r.Status == 0) return true;
    ShowMessage(MsgKind::Warning, "Cannot remove folder " + FullPath(Folder) + "\r\r" + RcloneError(r));
    return false;
  }

  // The program gets a local copy, and nothing here sends changes made in it back to the remote.
  // The copy is not removed, since the detached program may still be reading it.
  bool OpenEntry(TEntry* entry) override {
    std::string error;
    const std::string copy = LocalCopyOf(entry, error);
    if (!copy.empty() && platform::StartDetached({TDirectory::OpenCommand, copy})) return true;
    if (error.empty()) error = "Error Code = " + std::to_string(ErrorCodeNumber(errno));
    ShowMessage(MsgKind::Error, "Could not open " + FullPath(entry) + "\r\r" + error);
    return false;
  }

  // Fetches the whole file, carrying the sum from one piece to the next; an empty file gives 0. A
  // read that fails part-way throws, so a sum of half a file is never returned.
  uint32_t EntryChecksum(TEntry* entry) override {
    std::string error;
    auto reader = OpenContents(entry, error);
    uint32_t sum = 0;
    std::vector<char> buffer(256 * 1024);
    // Starts at 1 only to enter the loop; without a reader it starts at -1 and the loop is
    // skipped.
    for (long n = reader ? 1 : -1; n > 0;) {
      n = reader->Read(buffer.data(), buffer.size());
      if (n > 0) sum = UpdateChecksum(sum, buffer.data(), static_cast<size_t>(n));
      if (n < 0) error = reader->Error;
    }
    if (!error.empty())
      throw std::system_error(EIO, std::generic_category(),
                              "Cannot read " + FullPath(entry) + ": " + error);
    return sum;
  }

  // Returns as soon as rclone has started. A null means it could not be started; a file rclone
  // cannot read shows up later, as -1 from Read. The password option keeps rclone from stopping to
  // ask for one.
  std::unique_ptr<TContentsReader> OpenContents(TEntry* entry, std::string& error) override {
    auto out = platform::TProgramOutput::Start(
        {RcloneProgram, "cat", store_->PathOf(RelOfEntry(entry)), "--ask-password=false"}, error);
    if (!out) return nullptr;
    return std::make_unique<TRcloneReader>(std::move(out));
  }

  std::vector<std::string> HashKinds() const override { return store_->Kinds(); }
  // Kinds that can be worked out from the bytes are always possible; others only when the service
  // keeps them.
  bool CanHash(std::string_view kind) const override {
    const std::vector<std::string> kinds = store_->Kinds();
    return kind == "xxh3-128" || platform::CryptoHashAvailable(kind) ||
           std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  }
  // A hash the service keeps saves reading the file. An error from the store ends the call with
  // false, while success with an empty value falls through to reading.
  bool Hash(TEntry* entry, std::string_view kind, std::string& value, std::string& error) override {
    const std::vector<std::string> kinds = store_->Kinds();
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
      if (!store_->Hash(RelOfEntry(entry), std::string(kind), value, error)) return false;
      if (!value.empty()) return true;
    }
    // One the service does not keep for this file is worked out by reading.
    return TFolderMechanism::Hash(entry, kind, value, error);
  }

 private:
  // Made up from the name and kind alone: a folder ".git" gets both flags, a file "a.txt" neither.
  static uint32_t Attributes(std::string_view name, bool folder) {
    return (folder ? kAttrFolder : 0u) | (!name.empty() && name[0] == '.' ? kAttrHidden : 0u);
  }
  std::string RelOfEntry(const TEntry* entry) const { return RelativePath(entry); }

  std::shared_ptr<TRemoteStore> store_;
};

// Guards the two variables below. KnownRemotes holds it while rclone runs, so a second caller
// waits for that answer instead of starting another run.
std::mutex remotesLock;
bool remotesRead = false;
std::vector<std::string> remotes;

}  // namespace

// Makes the next KnownRemotes ask rclone again, which is needed after the set of remotes has
// changed or a run has failed.
void ForgetRemotes() {
  std::lock_guard<std::mutex> hold(remotesLock);
  remotesRead = false;
  remotes.clear();
}

std::vector<std::string> KnownRemotes() {
  std::lock_guard<std::mutex> hold(remotesLock);
  if (!remotesRead) {
    // Set before the run, so a failure is remembered as an empty list and not tried again on each
    // call.
    remotesRead = true;
    const platform::TRunResult r = Rclone({"listremotes"});
    size_t at = 0;
    // Output "drive:\nbox:\n" gives "drive" and "box". A last line without a newline is taken up
    // to the end of the text.
    while (r.Status == 0 && at < r.Out.size()) {
      size_t end = r.Out.find('\n', at);
      if (end == std::string::npos) end = r.Out.size();
      std::string name = r.Out.substr(at, end - at);
      at = end + 1;
      if (!name.empty() && name.back() == ':') name.pop_back();
      if (!name.empty()) remotes.push_back(name);
    }
  }
  return remotes;
}

// "drive:docs/a" qualifies when "drive" is a known remote; "./drive:x" does not, as a slash comes
// before the colon, nor does ":x". A file or folder on disk with that very name wins, and rclone
// is asked only after these cheaper tests.
bool LooksLikeRemote(const std::string& place) {
  const size_t colon = place.find(':');
  if (colon == std::string::npos || colon == 0 || place.find('/') < colon) return false;
  if (platform::FileExists(place) || platform::IsDirectory(place)) return false;
  const std::vector<std::string> known = KnownRemotes();
  return std::find(known.begin(), known.end(), place.substr(0, colon)) != known.end();
}

bool OpenRemoteSide(TTreeCompare& tree, TSide side, std::string& error) {
  auto store = std::make_shared<TRemoteStore>(tree.Base(side));
  if (tree.Criteria.CheckContents()) store->StartHashes();
  std::string why;
  const bool ok = store->ListAll(why);
  if (!ok) error = "Cannot list " + tree.Base(side) + ": " + why;
  TFolder* base = tree.Folder(side);
  base->ClearChildren();
  // Done even when the listing failed, so the side belongs to the remote and reading its base
  // folder again can retry. The old children are cleared first, as they belong to what the side
  // showed before.
  base->Mechanism = std::make_unique<TRemoteMechanism>(base, std::move(store));
  return ok;
}

}  // namespace qv
