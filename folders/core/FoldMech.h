// The storage of one folder: listing it, reading and changing its entries,
// copying, deleting, renaming, opening and summing files. `TDirectory` is the
// file-system implementation every folder gets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/core/EntryCompare.h"
#include "platform/Fd.h"

namespace qv::platform {
class TFolderPrefetch;
}

namespace qv {

class TEntry;
class TFolder;
class TSideStore;

// Reads one file's bytes in order, from wherever its side keeps them.
class TContentsReader {
 public:
  virtual ~TContentsReader() = default;
  // Up to `size` bytes into `buffer`: how many, 0 at the end, -1 when
  // reading failed (with `Error` set).
  virtual long Read(char* buffer, size_t size) = 0;
  std::string Error;
};

// The visitor of Enumerate: receives each new entry (to keep or drop), whether
// an exclusion mask found it, and may set stop.
using TEnumVisitor =
    std::function<void(TFolder* folder, std::unique_ptr<TEntry> entry, bool exclude, bool& stop)>;

// A mask that names folders ends in "/" ("-build/", "-*.tmp/"): no file name
// can, so no mask that names files ever meant one. Folder masks never touch
// files, nor file masks folders.
bool IsFolderMask(std::string_view mask);

class TFolderMechanism {
 public:
  explicit TFolderMechanism(TFolder* folder) : Folder(folder) {}
  virtual ~TFolderMechanism() = default;

  TFolder* Folder;

  virtual bool Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                         const TEnumVisitor& visitor) = 0;
  virtual void ReadAttributes(TEntry* entry) = 0;
  virtual bool WriteAttributes(TEntry* entry) = 0;
  virtual bool ShiftTime(TEntry* entry, int hours) = 0;
  virtual void ReadInfo(TEntry* entry) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual bool MakeBackup(const std::string& path) = 0;
  virtual bool CopyEntry(TEntry* entry, TFolderMechanism* target) = 0;
  virtual bool DeleteEntry(TEntry* entry) = 0;
  virtual bool RenameEntry(TEntry* entry, const std::string& newName) = 0;
  virtual bool RemoveFolder() = 0;
  virtual bool OpenEntry(TEntry* entry) = 0;
  virtual uint32_t EntryChecksum(TEntry* entry) = 0;
  // The checksum and, where this mechanism can give one, the strong digest
  // of a file from the same reading (`digest` empty when it has none).
  virtual uint32_t EntryChecksumAndDigest(TEntry* entry, std::optional<TDigest>& digest) {
    digest.reset();
    return EntryChecksum(entry);
  }

  // The store of a side that is not a folder on disk; null for one that is.
  virtual TSideStore* Store() const { return nullptr; }
  // A reader of a file's bytes, streamed; null with the reason when the
  // file cannot be read.
  virtual std::unique_ptr<TContentsReader> OpenContents(TEntry* entry, std::string& error);
  // The kinds of hash this mechanism knows without reading a file ("xxh3-128",
  // "md5", "sha1", or a kind only one store gives, such as one repository's
  // object ids), best first.
  virtual std::vector<std::string> HashKinds() const { return {}; }
  // Whether it can work out a hash of that kind, by reading if need be.
  // Every mechanism that reads contents can give "xxh3-128".
  virtual bool CanHash(std::string_view kind) const { return kind == "xxh3-128"; }
  // The hash of that kind of a file, as lowercase hex; false with the
  // reason when it cannot be had.
  // Reading gives "xxh3-128", and "md5" and "sha1" where libcrypto is there.
  virtual bool Hash(TEntry* entry, std::string_view kind, std::string& value, std::string& error);
  // A changeable side off the disk writes `source`, a file of another side,
  // into this folder under its counterpart's name, and makes the folder
  // `name` in it as `made` (giving it this side's mechanism); false after
  // the message. A folder on disk writes files itself (CopyEntry).
  virtual bool TakeFile(TEntry* source);
  virtual bool CreateFolder(const std::string& name, TFolder* made);

 protected:
  // One name mask as the user writes it: "-" first excludes what it
  // matches, "*." takes names without an extension; a folder mask's "/" is
  // already gone.
  struct TNameMask {
    std::string pattern;
    bool exclude = false;
    bool noExtension = false;
    explicit TNameMask(std::string mask);
    bool Matches(std::string_view name) const;
  };

  // One pass of a listing: folders, or files under one file mask; hidden and
  // system entries only when they are shown. The folders' pass takes the
  // folders the inclusion folder masks name (every folder when there are
  // none) and leaves out those an exclusion folder mask names, whatever
  // their order.
  struct TMaskPass {
    TNameMask mask;
    bool folders = false;
    bool showHidden = true;
    std::vector<TNameMask> chosen, leftOut;
    TMaskPass(std::string fileMask, bool withHidden);
    TMaskPass(const std::vector<std::string>* masks, bool withHidden);
    bool exclude() const { return mask.exclude; }
    bool Takes(std::string_view name, bool isFolder, uint32_t attributes) const;
  };

  // What the comparison the folder lies in asks of its listing: hidden
  // entries and folders shown, and the side's time-zone hours as a shift of
  // file time (nothing shifted outside a comparison).
  struct TListingView {
    bool showHidden = true, showFolders = true;
    int64_t shift = 0;
  };
  TListingView ListingView() const;

  // The order every listing takes: folders first (when shown), then files
  // once for each file mask, or under "*.*" when there are none.
  // `list(pass)` sets `stop` to end early; false when it did.
  template <class List>
  static bool ListEachMask(bool filesOnly, bool showFolders, bool showHidden,
                           const std::vector<std::string>* masks, const bool& stop, List&& list) {
    if (!filesOnly && showFolders) list(TMaskPass(masks, showHidden));
    if (stop) return false;
    size_t fileMasks = 0, folderMasks = 0;
    if (masks) {
      for (const auto& m : *masks) {
        if (m.empty()) continue;
        if (IsFolderMask(m)) {
          ++folderMasks;
          continue;
        }
        ++fileMasks;
        list(TMaskPass(m, showHidden));
        if (stop) return false;
      }
    }
    // A list of empty lines lists no files, as it always did.
    if (fileMasks == 0 && (!masks || masks->empty() || folderMasks > 0))
      list(TMaskPass("*.*", showHidden));
    return !stop;
  }
};

class TDirectory : public TFolderMechanism {
 public:
  using TFolderMechanism::TFolderMechanism;

  // The program that opens a file with the desktop's default application;
  // it gets the file's path as its one argument.
  static std::string OpenCommand;

  bool Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                 const TEnumVisitor& visitor) override;
  // The read-ahead a walk outside any comparison (the snapshot command)
  // hands the folder it lists; a comparison's folders take their tree's.
  void UseReadAhead(platform::TFolderPrefetch* ahead) { readAhead_ = ahead; }
  void ReadAttributes(TEntry* entry) override;
  bool WriteAttributes(TEntry* entry) override;
  // Throws std::system_error when the file cannot be reached.
  bool ShiftTime(TEntry* entry, int hours) override;
  // Throws std::system_error when the entry cannot be reached.
  void ReadInfo(TEntry* entry) override;
  bool Exists(const std::string& path) override;
  bool MakeBackup(const std::string& path) override;
  bool CopyEntry(TEntry* entry, TFolderMechanism* target) override;
  bool DeleteEntry(TEntry* entry) override;
  bool RenameEntry(TEntry* entry, const std::string& newName) override;
  bool RemoveFolder() override;
  // Starts OpenCommand on the file without waiting; false (after a message)
  // when it cannot start.
  bool OpenEntry(TEntry* entry) override;
  // Throws std::system_error when the file cannot be opened.
  uint32_t EntryChecksum(TEntry* entry) override;
  uint32_t EntryChecksumAndDigest(TEntry* entry, std::optional<TDigest>& digest) override;
  // The file opened as listed.
  std::unique_ptr<TContentsReader> OpenContents(TEntry* entry, std::string& error) override;
  // MD5 and SHA-1 too, by reading, where libcrypto can be loaded.
  bool CanHash(std::string_view kind) const override;

 private:
  platform::TFolderPrefetch* readAhead_ = nullptr;
};

// The checksum of a file's bytes, up to the size it has when opened: 0, or
// the errno of what failed (`readFailed` tells a read from reaching or
// opening the file). Devices are refused with EINVAL. Shows nothing, so it
// may run on any thread.
// With `digest`, the file's strong digest too, from the same reading.
int ChecksumFile(const std::string& path, uint32_t& sum, bool& readFailed, TDigest* digest = nullptr);

// The backup name of a path: its extension shortened and put behind ".~"
// (report.txt -> report.~tx, Makefile -> Makefile.~).
std::string BackupName(const std::string& path);
// The name the backup of the file `name` of the open folder `dir` takes:
// BackupName, unless another file of the folder has that backup name too
// (x.ts and x.tsx both give x.~ts), or the file is its own backup name; then
// the whole name with "~" behind (x.tsx~; "bak~" after a final dot), which
// is no other file's. So a
// backup only ever replaces an earlier backup of the same file. Empty when
// neither can be used.
std::string ChooseBackupName(int dir, const std::string& name);

// A folder of a comparison opened as it was listed: its base by the path the
// user gave, each folder below relative to the one above, a link followed
// only where the listing saw one, and each checked against the device and
// inode the listing saw. An invalid descriptor with errno ESTALE when one of
// them is no longer the folder listed (replaced, moved, turned into a link),
// so no change is ever made through a path that leads elsewhere.
platform::TFd OpenListedFolder(const TFolder* folder);
// While one lives, OpenListedFolder keeps the folders it opened, so the
// steps of one operation need not open the chain from the base each time;
// nothing stays open past the outermost one.
class TListedFolders {
 public:
  TListedFolders();
  ~TListedFolders();
  TListedFolders(const TListedFolders&) = delete;
  TListedFolders& operator=(const TListedFolders&) = delete;
};
// A folder that is freed leaves the kept ones (its memory may come back as
// another folder).
void ForgetListedFolder(const TFolder* folder);
// The text that follows a failed change's message when the folder it was
// to be made in is no longer the one listed (errno ESTALE); empty otherwise.
std::string ChangedFolderText(int err);

// The number an "Error Code = " line shows for an errno value.
int ErrorCodeNumber(int err);

}  // namespace qv
