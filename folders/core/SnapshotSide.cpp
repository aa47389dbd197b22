/*
 * Turns a snapshot file into a side of a folder comparison. The bytes are checked once and laid
 * out as a flat array of records in file order, each holding the index just past everything below
 * it, so later walks can hop from sibling to sibling. A folder mechanism answers listings,
 * attributes and checksums from that shared, constant image, and refuses whatever would need
 * contents or a change. The remaining functions find the snapshot within a place the user named,
 * attach it to a side, word the refusals and compare contents by stored digest or checksum. Those
 * walks and searches do not check the structure again: they rely on the nesting, name and order
 * rules enforced while parsing.
 */
#include "folders/core/SnapshotSide.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "folders/core/EntryCompare.h"
#include "folders/core/Folders.h"
#include "folders/core/Snapshot.h"
#include "folders/core/TreeCompare.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "shell/core/Prompt.h"

namespace qv {

namespace {

// Stored in place of the sum of a file that could not be read. The mechanism also returns it for a
// name the image does not hold, so the comparison treats both cases alike.
constexpr uint32_t kUnreadable = 0xFFFFFFFFu;
// Size, time, attributes and checksum, 20 bytes in all, directly after a file's name.
constexpr size_t kFileFields = 4 + 8 + 4 + 4;

// Reads a little-endian number by starting at its last byte: for 34 12 (hex), v becomes 0x12 and
// then 0x1234. It does not check bounds, so callers first make sure that the bytes are there.
uint64_t Get(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Names are later joined into paths and looked up one level at a time. A slash or ".." would make
// a record point outside its folder, and a zero byte would end the path early in a system call.
bool IsPlainName(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}

}  // namespace

// Checks the bytes in a single pass, with a stack of open folders giving the nesting. The first
// broken rule returns null, with its offset in `error`. A record's index is its position in the
// file counted in folder and file records; folder ends get no record of their own.
std::shared_ptr<const TSnapshotImage> TSnapshotImage::Parse(std::string_view bytes,
                                                            const std::string& path,
                                                            std::string& error) {
  auto image = std::make_shared<TSnapshotImage>();
  image->path_ = path;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  auto fail = [&](size_t at, const std::string& why) {
    error = path + ": not a valid snapshot file: " + why + " at offset " + std::to_string(at);
    return nullptr;
  };
  if (size == 0) return fail(0, "the file is empty");
  if (data[0] != 1) return fail(0, "it does not begin with a folder record");
  // Names cost their bytes; the smallest record is 3 bytes plus its name.
  image->names_.reserve(size / 2);
  // A file record takes at least 24 bytes: 3 for type and name length, 1 of name and 20 of fields.
  // Folder records can be smaller, in which case the vector simply grows.
  image->records_.reserve(size / 24 + 1);

  // The open folders, innermost last, each with its last child so far.
  struct TOpen {
    uint32_t record;
    uint32_t lastChild;
  };
  // Marks a folder that has no child yet. The limit on the number of records below keeps a real
  // index from reaching this value.
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<TOpen> open;
  size_t at = 0;
  bool closed = false;
  uint32_t files = 0;
  while (at < size) {
    // Once the base folder has ended, a digest record is the one thing that may follow, and it
    // must run exactly to the end of the file.
    if (closed) {
      if (data[at] != kDigestRecord) return fail(at, "data after the end of the tree");
      // The digests of the files, in their order (see Snapshot.h).
      const size_t start = at;
      if (size - at < kDigestHeader) return fail(start, "a digest record cut short");
      if (bytes.substr(at + 1, kDigestKind.size()) != kDigestKind)
        return fail(start + 1, "digests of an unknown kind");
      const size_t count = Get(data + at + 1 + kDigestKind.size(), 4);
      if (count != files)
        return fail(start + 1 + kDigestKind.size(), "a digest count that is not the number of files");
      at += kDigestHeader;
      constexpr size_t kEach = 1 + sizeof(TDigest);
      // Dividing what is left, instead of multiplying the count, keeps a huge count from
      // overflowing before it is refused. With 17 bytes per file and two files, 33 bytes give 1
      // and count as cut short, 34 fit, and 35 fail the next check.
      if ((size - at) / kEach < count) return fail(start, "a digest record cut short");
      if (size - at > count * kEach)
        return fail(at + count * kEach, "data after the end of the digests");
      // Sized by records, not by files, so a record's index also finds its digest. The slots of
      // folders stay zero and unmarked.
      image->digests_.resize(image->records_.size());
      image->hasDigest_.resize(image->records_.size());
      for (uint32_t i = 0; i < image->records_.size(); ++i) {
        if (image->records_[i].isFolder) continue;
        const unsigned mark = data[at];
        TDigest& d = image->digests_[i];
        std::memcpy(d.data(), data + at + 1, d.size());
        if (mark > 1) return fail(at, "a digest mark that is neither 0 nor 1");
        // A file without a digest still takes up its 16 bytes, and they have to be zero, so that
        // each entry has the same length and a stray value is not silently dropped.
        if (mark == 0 && d != TDigest{}) return fail(at, "a missing digest that is not zero");
        image->hasDigest_[i] = static_cast<uint8_t>(mark);
        at += kEach;
      }
      break;
    }
    const size_t start = at;
    const unsigned type = data[at];
    if (type == 3) {
      if (open.empty()) return fail(start, "a folder end without a folder start");
      // Everything recorded since the folder opened lies below it. With base 0, folder 1, file 2
      // in it and file 3 beside it, folder 1 closes with end 3 and the base with end 4, so
      // stepping from 1 to its end lands on its sibling 3.
      image->records_[open.back().record].end = static_cast<uint32_t>(image->records_.size());
      open.pop_back();
      ++at;
      // The stack is empty again only when the base itself has ended; a second tree after it is
      // then refused.
      closed = open.empty();
      continue;
    }
    if (type != 1 && type != 2) return fail(start, "unknown record type " + std::to_string(type));
    if (type == 2 && open.empty()) return fail(start, "a file outside any folder");
    if (size - at < 3) return fail(start, "a record cut short");
    const size_t len = Get(data + at + 1, 2);
    at += 3;
    if (size - at < len) return fail(start, "a name length past the end of the file");
    std::string_view name(bytes.data() + at, len);
    at += len;
    const bool isFolder = type == 1;
    // The base keeps the path it was taken of; every other name is one name
    // within its folder.
    if (!open.empty() && !IsPlainName(name)) return fail(start, "a name that is not a plain name");
    if (open.empty() && name.find('\0') != std::string_view::npos)
      return fail(start, "a name that is not a plain name");
    // Offsets into the names are 32 bits wide, and the record count doubles as the "not found"
    // index, so both must stay within range.
    if (image->records_.size() >= kNone - 1 ||
        image->names_.size() + len > std::numeric_limits<uint32_t>::max())
      return fail(start, "too many records");
    TRecord r{};
    r.nameOff = static_cast<uint32_t>(image->names_.size());
    r.nameLen = static_cast<uint16_t>(len);
    r.isFolder = isFolder ? 1 : 0;
    if (isFolder) {
      // A folder record stores nothing but its name, so the attributes are rebuilt from it: the
      // folder bit, and the hidden bit for a leading dot. The base's name may be empty, hence the
      // test before its first character is read.
      r.attributes =
          platform::kAttrFolder | (!name.empty() && name[0] == '.' ? platform::kAttrHidden : 0u);
    } else {
      if (size - at < kFileFields) return fail(start, "a file record cut short");
      r.size = static_cast<uint32_t>(Get(data + at, 4));
      r.time = static_cast<int64_t>(Get(data + at + 4, 8));
      r.attributes = static_cast<uint32_t>(Get(data + at + 12, 4));
      r.checksum = static_cast<uint32_t>(Get(data + at + 16, 4));
      at += kFileFields;
      ++files;
    }
    const auto index = static_cast<uint32_t>(image->records_.size());
    if (!open.empty()) {
      // Folders before files, then names in the order listings keep: the
      // comparison pairs children by walking both sides in that order.
      TOpen& parent = open.back();
      // Children of different kinds are in order only if the earlier one is the folder. Within one
      // kind the comparison is strict, so a duplicate name is refused too, while a folder and a
      // file may share a name. FileChild's binary search depends on this order.
      if (parent.lastChild != kNone) {
        const TRecord& prev = image->records_[parent.lastChild];
        const bool inOrder = prev.isFolder != r.isFolder
                                 ? prev.isFolder != 0
                                 : platform::CompareNames(image->Name(parent.lastChild), name) < 0;
        if (!inOrder) return fail(start, "records out of order");
      }
      parent.lastChild = index;
    }
    // Final for a file, which has nothing below it. For a folder it is provisional, until its end
    // record sets the real value.
    r.end = index + 1;
    image->names_.append(name);
    image->records_.push_back(r);
    if (isFolder) open.push_back({index, kNone});
  }
  // A file that stops right after the base's end record gets past this check: it is a snapshot
  // without digests.
  if (!closed) return fail(size, "the file ends inside a folder (truncated)");
  image->records_.shrink_to_fit();
  image->names_.shrink_to_fit();
  return image;
}

// Reads the file up to the size it had when opened, parses it and notes when it was last written.
// Null with the reason in `error` if it cannot be opened or read, is not a regular file or does
// not parse.
std::shared_ptr<const TSnapshotImage> TSnapshotImage::Load(const std::string& path, std::string& error) {
  // Opening a FIFO without a writer, or a device, could wait for ever: it
  // is opened without waiting and refused by its type before any read.
  platform::TFd fd(platform::OpenPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    error = "Cannot read " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a snapshot file";
    return nullptr;
  }
  std::string bytes;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "Cannot read " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (n == 0) break;  // shorter than it was: parsed as it is, so refused as cut short
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  auto image = Parse(bytes, path, error);
  if (image) {
    platform::FileStat fs;
    // Parse hands out a pointer to const, but the object was created non-const and nobody else
    // holds it yet, so setting its time here is well defined. If the status cannot be read, the
    // image is still returned, without a time.
    if (platform::StatPath(path, fs))
      const_cast<TSnapshotImage&>(*image).writtenAt_ = platform::UtcToLocalFileTime(fs.mtime);
  }
  return image;
}

// Finds a file directly in `folder`: it hops over the subfolders, which come first, then searches
// the files by halves. The record count, which is no valid index, means not found; callers test
// for it with Count().
uint32_t TSnapshotImage::FileChild(uint32_t folder, std::string_view name) const {
  const uint32_t end = records_[folder].end;
  uint32_t first = folder + 1;
  while (first < end && records_[first].isFolder) first = records_[first].end;
  // Files have no records below them: [first, end) are the files, in order.
  uint32_t lo = first, hi = end;
  // Names before `lo` sort before the wanted one, and those from `hi` on do not. The loop
  // therefore ends at the first possible match, and the equality test after it decides whether the
  // name is really there.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (platform::CompareNames(Name(mid), name) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo < end && Name(lo) == name ? lo : static_cast<uint32_t>(records_.size());
}

// Looks at direct children one by one, using `end` to skip what lies below each. The kind has to
// match as well, because a folder and a file of the same name may both be present. Returns the
// record count when there is none.
uint32_t TSnapshotImage::Child(uint32_t folder, std::string_view name, bool isFolder) const {
  const uint32_t end = records_[folder].end;
  for (uint32_t i = folder + 1; i < end; i = records_[i].end)
    if ((records_[i].isFolder != 0) == isFolder && Name(i) == name) return i;
  return static_cast<uint32_t>(records_.size());
}

// Tests only that this is a regular file whose first byte is the folder record type, so Parse may
// still refuse a file accepted here. An empty file gives no byte and is turned down.
bool LooksLikeSnapshot(const std::string& path) {
  platform::TFd fd(platform::OpenPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  unsigned char first = 0;
  return ::read(fd.get(), &first, 1) == 1 && first == 1;
}

// ---- the mechanism -------------------------------------------------------------

bool TSnapshotMechanism::Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                                   const TEnumVisitor& visitor) {
  const TListingView view = ListingView();
  const TSnapshotImage& img = *image_;
  const uint32_t end = img.Record(record_).end;

  // The masks act as in a real folder's listing (see TDirectory).
  bool stop = false;
  auto listMask = [&](const TMaskPass& pass) {
    // Starts just after this folder's own record and steps by `end`, so only direct children are
    // visited, however deep the tree below them is.
    for (uint32_t i = record_ + 1; i < end; i = img.Record(i).end) {
      const TSnapshotImage::TRecord& r = img.Record(i);
      const std::string_view name = img.Name(i);
      if (!pass.Takes(name, r.isFolder != 0, r.attributes)) continue;
      std::unique_ptr<TEntry> e;
      if (r.isFolder) {
        auto f = std::make_unique<TFolder>(Folder, std::string(name));
        // The subfolder gets its own mechanism on the same image, with its own record index.
        // Opening it later lists from memory and reads no file again.
        f->Mechanism = std::make_unique<TSnapshotMechanism>(f.get(), image_, i);
        e = std::move(f);
      } else {
        e = std::make_unique<TEntry>(Folder, std::string(name));
        e->Size = r.size;
        e->Time = r.time + view.shift;
        // With the stored sum already in the entry, code that computes checksums only for entries
        // whose value is 0 has nothing to read for this one.
        e->Checksum = r.checksum;
      }
      e->Attributes = r.attributes;
      // The visitor takes over the entry, so `e` must not be used after this call. It can set
      // `stop` to end the listing early.
      visitor(Folder, std::move(e), pass.exclude(), stop);
      if (stop) return;
    }
  };
  return ListEachMask(filesOnly, view.showFolders, view.showHidden, masks, stop, listMask);
}

// Looks the entry up again by name and kind. If the image holds no such child, the entry keeps the
// attributes it has.
void TSnapshotMechanism::ReadAttributes(TEntry* entry) {
  const uint32_t i = image_->Child(record_, entry->Name, entry->IsFolder());
  if (i < image_->Count()) entry->Attributes = image_->Record(i).attributes;
}

void TSnapshotMechanism::ReadInfo(TEntry* entry) {
  const uint32_t i = image_->Child(record_, entry->Name, entry->IsFolder());
  if (i >= image_->Count()) return;
  const TSnapshotImage::TRecord& r = image_->Record(i);
  // Only file records carry a size, time and checksum. For a folder those fields are left alone
  // and just the attributes are filled in.
  if (!entry->IsFolder()) {
    entry->Size = r.size;
    entry->Time = r.time;
    entry->Checksum = r.checksum;
  }
  entry->Attributes = r.attributes;
}

void TSnapshotMechanism::Refuse(const std::string& what, const TEntry* entry) const {
  ShowMessage(MsgKind::Error, SnapshotRefusal(what, entry));
}

// Like the other operations refused below, this shows its message and returns false, so the caller
// sees an operation that failed and the image stays as it was parsed.
bool TSnapshotMechanism::WriteAttributes(TEntry* entry) {
  Refuse("change the attributes of", entry);
  return false;
}

bool TSnapshotMechanism::ShiftTime(TEntry* entry, int hours) {
  Refuse("change the time of", entry);
  return false;
}

// Gets a path and no entry, so it words its own message instead of going through Refuse.
bool TSnapshotMechanism::MakeBackup(const std::string& path) {
  ShowMessage(MsgKind::Error, "Cannot make a backup of " + path + "\r\rIt is in the snapshot file " +
                                  image_->Path() + ", which is never changed.");
  return false;
}

// Copying and opening change nothing in the snapshot, but they are refused as well, because the
// records hold no contents to copy or open.
bool TSnapshotMechanism::CopyEntry(TEntry* entry, TFolderMechanism* target) {
  Refuse("copy", entry);
  return false;
}

bool TSnapshotMechanism::DeleteEntry(TEntry* entry) {
  Refuse("delete", entry);
  return false;
}

bool TSnapshotMechanism::RenameEntry(TEntry* entry, const std::string& newName) {
  Refuse("rename", entry);
  return false;
}

bool TSnapshotMechanism::RemoveFolder() {
  Refuse("delete", Folder);
  return false;
}

bool TSnapshotMechanism::OpenEntry(TEntry* entry) {
  Refuse("open", entry);
  return false;
}

// Answers from the record found by name, not from the entry's own checksum field.
uint32_t TSnapshotMechanism::EntryChecksum(TEntry* entry) {
  const uint32_t i = image_->FileChild(record_, entry->Name);
  return i < image_->Count() ? image_->Record(i).checksum : kUnreadable;
}

// The digest is cleared before the lookup result is tested, so a value left over from the caller
// cannot pass for this file's. Taking a snapshot of a side that is itself a snapshot gets its
// digests through this call.
uint32_t TSnapshotMechanism::EntryChecksumAndDigest(TEntry* entry, std::optional<TDigest>& digest) {
  const uint32_t i = image_->FileChild(record_, entry->Name);
  digest.reset();
  if (i >= image_->Count()) return kUnreadable;
  if (const TDigest* d = image_->Digest(i)) digest = *d;
  return image_->Record(i).checksum;
}

// ---- sides -----------------------------------------------------------------------

const TSnapshotImage* SnapshotOf(const TEntry* e) {
  if (!e) return nullptr;
  // A folder is judged by its own mechanism and a file by that of the folder it is in. The base of
  // a side can thus be recognised although it need not have a parent.
  const TFolder* f = e->IsFolder() ? static_cast<const TFolder*>(e) : e->Parent;
  if (!f) return nullptr;
  const auto* m = dynamic_cast<const TSnapshotMechanism*>(f->Mechanism.get());
  return m ? &m->Image() : nullptr;
}

const TSnapshotImage* SnapshotOfSide(const TTreeCompare& tree, TSide side) {
  return SnapshotOf(tree.Folder(side));
}

// Discards the children listed so far before the mechanism is replaced, so entries from the
// earlier listing do not mix with those of the image. `record` picks the folder of the image that
// becomes the base, 0 being the folder the snapshot was taken of.
void UseSnapshotSide(TTreeCompare& tree, TSide side, std::shared_ptr<const TSnapshotImage> image,
                     uint32_t record) {
  TFolder* base = tree.Folder(side);
  base->ClearChildren();
  base->Mechanism = std::make_unique<TSnapshotMechanism>(base, std::move(image), record);
}

// Shortens the place name by name until something exists on disk. For /a/s/sub/x, where /a/s is a
// snapshot file, the two longer paths fail and /a/s is returned. If the first thing that exists is
// a directory, or no name is left to drop, the result is empty.
std::string SnapshotFileOf(const std::string& place) {
  std::string p = place;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  for (;;) {
    platform::FileStat st;
    if (platform::StatPath(p, st)) return platform::IsDirectory(p) ? std::string() : p;
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0) return std::string();
    p.resize(slash);
  }
}

std::shared_ptr<const TSnapshotImage> LoadSnapshotPlace(const std::string& place, uint32_t& record,
                                                        std::string& error) {
  record = 0;
  const std::string file = SnapshotFileOf(place);
  // If no file was found, the place itself is loaded, so that `error` gets the reason it cannot be
  // used.
  auto image = TSnapshotImage::Load(file.empty() ? place : file, error);
  if (!image || file.empty() || file.size() >= place.size()) return image;
  // The names below the file, one folder record at a time.
  std::string_view rest = std::string_view(place).substr(file.size());
  // Goes down one folder per name: a rest of "/sub/x" looks up "sub" below the base, then "x"
  // below the record found. Repeated slashes are skipped, and a trailing one leaves an empty name
  // that ends the loop.
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const std::string_view name = rest.substr(0, rest.find('/'));
    rest.remove_prefix(name.size());
    if (name.empty()) break;
    const uint32_t child = image->Child(record, name, true);
    if (child >= image->Count()) {
      error = file + ": the snapshot holds no folder " + place.substr(file.size() + 1);
      return nullptr;
    }
    record = child;
  }
  return image;
}

bool OpenSnapshotSide(TTreeCompare& tree, TSide side, std::string& error) {
  const std::string path = tree.Base(side);
  uint32_t record = 0;
  auto image = LoadSnapshotPlace(path, record, error);
  // Noted before `image` is replaced below, after which it no longer tells whether loading worked.
  const bool ok = image != nullptr;
  if (!ok) {
    std::string unused;
    image = TSnapshotImage::Parse(std::string_view("\1\0\0\3", 4), path, unused);
  }
  UseSnapshotSide(tree, side, std::move(image), record);
  return ok;
}

std::string SnapshotCaption(const TSnapshotImage& image, const std::string& shown) {
  std::string when = FormatFileTime(image.WrittenAt());
  while (!when.empty() && when.back() == ' ') when.pop_back();
  return shown + " (snapshot written " + when + ")";
}

// Empty for an entry that is not in a snapshot, so a caller can take an empty text as no objection
// from here.
std::string SnapshotRefusal(const std::string& what, const TEntry* entry) {
  const TSnapshotImage* img = SnapshotOf(entry);
  if (!img) return std::string();
  std::string text = "Cannot " + what + " " + FullPath(entry) + "\r\rIt is in the snapshot file " +
                     img->Path() + ", which holds no contents and is never changed.";
  return text;
}

// The target is tested first, so when both sides are snapshots the message names the one that
// would have been written to.
std::string SnapshotCopyRefusal(const TTreeCompare& tree, TSide from) {
  if (const TSnapshotImage* to = SnapshotOfSide(tree, Other(from)))
    return "Cannot copy to " + to->Path() + "\r\rIt is a snapshot file, which is never changed.";
  if (const TSnapshotImage* src = SnapshotOfSide(tree, from))
    return "Cannot copy from " + src->Path() +
           "\r\rIt is a snapshot file: it holds each file's name, size, time, attributes and checksum, "
           "not its contents.";
  return std::string();
}

// A missing entry, passed as null, raises no objection. If both entries are in snapshots, the
// message names the left one's.
std::string SnapshotViewRefusal(const TEntry* left, const TEntry* right) {
  for (const TEntry* e : {left, right})
    if (const TSnapshotImage* img = SnapshotOf(e))
      return "Cannot open " + FullPath(e) + " in the viewer\r\rIt is in the snapshot file " +
             img->Path() + ", which holds no contents.";
  return std::string();
}

std::string SnapshotOverwriteRefusal(const TTreeCompare& tree, const std::string& path) {
  platform::FileStat target;
  const bool exists = platform::StatPath(path, target);
  for (TSide side : kSides) {
    const TSnapshotImage* img = SnapshotOfSide(tree, side);
    if (!img) continue;
    platform::FileStat shown;
    // Equal paths settle it even if the file is gone by now. Otherwise device and inode are
    // compared, which also catches the same file under another spelling or through a hard link.
    const bool same =
        img->Path() == path || (exists && platform::StatPath(img->Path(), shown) &&
                                shown.device == target.device && shown.inode == target.inode);
    if (same)
      return "Cannot write the snapshot to " + path + "\r\rIt is the snapshot file the " +
             (side == TSide::Left ? "left" : "right") + " side shows, which is never changed.";
  }
  return std::string();
}

bool ReliesOnWeakChecksum(const TTreeCompare& tree, TSide side) {
  const TSnapshotImage* img = SnapshotOfSide(tree, side);
  return img && !img->HasDigests() && tree.Criteria.CheckContents();
}

std::string WeakChecksumNotice(const TSnapshotImage& image) {
  return "the snapshot " + image.Path() +
         " holds no strong digests (it was written by an older version): its files' contents are "
         "compared by their checksum, which misses changes in the upper four bits of bytes; take "
         "the snapshot again to compare them reliably";
}

const char* const kWeakChecksumStatus = " - contents by the snapshot's weak checksum only";

// A snapshot records only the low 32 bits of a size, so both sizes are cut to that before
// comparing. A 5 GiB file, 5368709120 bytes, is recorded as 1073741824, and without the cut it
// would differ from its own snapshot.
bool SizesDiffer(const TEntry* l, const TEntry* r) {
  if (SnapshotOf(l) || SnapshotOf(r))
    return static_cast<uint32_t>(l->Size) != static_cast<uint32_t>(r->Size);
  return l->Size != r->Size;
}

// Gets a checksum, and a digest where there is one, from each entry's folder mechanism. Returns 1
// for different, 0 for same, -1 when neither entry is in a snapshot, and -2 when the file outside
// the snapshot could not be read.
int SnapshotContentsDiffer(const TEntry* l, const TEntry* r) {
  const bool ls = SnapshotOf(l) != nullptr, rs = SnapshotOf(r) != nullptr;
  if (!ls && !rs) return -1;
  // A checksum that could not be taken matches nothing. Where the snapshot
  // holds a file's strong digest, the digests decide; the weak checksum only
  // where it holds none (a snapshot of an older version).
  auto sum = [](const TEntry* e, std::optional<TDigest>& digest) -> int64_t {
    try {
      return e->Parent->Mechanism->EntryChecksumAndDigest(const_cast<TEntry*>(e), digest);
    } catch (const std::system_error& err) {
      ShowMessage(MsgKind::Warning, "Error processing " + FullPath(e) + "\r" +
                                        std::strerror(err.code().value()) + "\r\rCRC skipped.");
      return -1;
    }
  };
  // When both entries are in snapshots, the left one is treated as the stored one and the right
  // one as the other.
  const TEntry* stored = ls ? l : r;
  const TEntry* other = ls ? r : l;
  std::optional<TDigest> da, db;
  const int64_t a = sum(stored, da);
  // The sums are held in 64 bits so that the -1 of a failed reading stays distinct from the marker
  // 0xFFFFFFFF. A file the snapshot could not read counts as different, whatever the other side
  // holds.
  if (a == kUnreadable) return 1;
  const int64_t b = sum(other, db);
  if (b < 0) return -2;
  // In a second snapshot the marker is part of the record, so the pair differs. For a file outside
  // one it means that reading failed just now, which is reported as unreadable.
  if (b == kUnreadable) return (ls && rs) ? 1 : -2;
  // Digests decide only if both sides supplied one; if either is missing, the checksums are
  // compared instead.
  if (da && db) return *da == *db ? 0 : 1;
  return a == b ? 0 : 1;
}

}  // namespace qv
