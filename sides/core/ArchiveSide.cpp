#include "sides/core/ArchiveSide.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_map>

#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/LibArchive.h"
#include "platform/PathAt.h"
#include "shell/core/Prompt.h"

namespace qv {

using platform::Lib;
using platform::TLibArchive;

namespace {

constexpr size_t kChunk = 256 * 1024;
constexpr size_t kBlock = 16384;

std::string ErrorOf(archive* a, const char* otherwise = "libarchive failed") {
  const char* e = Lib().errorString(a);
  return e && *e ? e : otherwise;
}

}  // namespace

// One open reading of an archive and the index of the next member header.
struct TArchiveHandle {
  platform::TFd fd;
  archive* a = nullptr;
  uint32_t next = 0;
  ~TArchiveHandle() {
    if (a) Lib().readFree(a);
  }
};

namespace {

// Opens the file as an archive of the formats read here. A zip is read by
// its central directory (the seekable reader); `anyZip` also takes one by
// its first local header, so that a zip cut short still counts as one.
// With `opened`, a file libarchive could not open is handed back too (to
// ask what it made of it), `opened` false.
std::unique_ptr<TArchiveHandle> OpenArchive(const std::string& path, bool anyZip, struct stat& st,
                                            std::string& error, bool* opened = nullptr) {
  const TLibArchive& lib = Lib();
  if (!lib.lib) {
    error = "Cannot read " + path + ": " + lib.error;
    return nullptr;
  }
  auto h = std::make_unique<TArchiveHandle>();
  h->fd.reset(platform::OpenRegularFile(path, st));
  if (!h->fd) {
    error = errno == EINVAL ? path + ": not a readable archive: it is not a regular file"
                            : "Cannot read " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  h->a = lib.readNew();
  if (!h->a) {
    error = "Cannot read " + path + ": out of memory";
    return nullptr;
  }
  lib.gzip(h->a);
  lib.bzip2(h->a);
  lib.xz(h->a);
  lib.lzma(h->a);
  lib.zstd(h->a);
  lib.tar(h->a);
  if (anyZip) lib.zip(h->a);
  else lib.zipSeekable(h->a);
  lib.sevenZip(h->a);
  const bool ok = lib.openFd(h->a, h->fd.get(), kBlock) == ARCHIVE_OK;
  if (opened) *opened = ok;
  if (!ok) {
    error = path + ": not a readable archive: " + ErrorOf(h->a);
    if (!opened) return nullptr;
  }
  return h;
}

// Reads the next member header: 1 read, 0 at the end, -1 failed.
int NextHeader(TArchiveHandle& h, archive_entry*& entry, std::string& why) {
  const int r = Lib().nextHeader(h.a, &entry);
  if (r == ARCHIVE_EOF) return 0;
  if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
    ++h.next;
    return 1;
  }
  why = ErrorOf(h.a);
  return -1;
}

// The number of members a zip's end record says its central directory
// holds; -1 when it cannot be told (no end record, or a zip64 count). The
// reader stops without a word at a central directory whose first entry is
// damaged, so the count it read is checked against this one.
int64_t ZipMembers(int fd, int64_t fileSize) {
  constexpr int64_t kTail = 22 + 65535;  // the end record and the longest comment
  const int64_t from = std::max<int64_t>(0, fileSize - kTail);
  std::string tail(static_cast<size_t>(fileSize - from), '\0');
  if (::pread(fd, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size())) return -1;
  const size_t at = tail.rfind("PK\5\6");
  if (at == std::string::npos || tail.size() - at < 22) return -1;
  const auto* p = reinterpret_cast<const unsigned char*>(tail.data() + at);
  const int64_t count = p[10] | (p[11] << 8);
  return count == 0xFFFF ? -1 : count;
}

int64_t FileTimeOf(const struct stat& st) { return platform::FileTimeFromTimespec(st.st_mtim); }

// A member's name as the names of the tree: the parts between "/", with
// "." and empty parts dropped and a leading "/" ignored; false when a part
// is "..", which would lead out of the archive.
bool SplitName(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    parts.push_back(part);
  }
  return true;
}

}  // namespace

// A member's bytes read from an open archive; the archive goes back to its
// image when done, so the next member in order is read on from there.
class TArchiveCursorReader : public TContentsReader {
 public:
  TArchiveCursorReader(std::shared_ptr<TArchiveImage> image, std::unique_ptr<TArchiveHandle> handle)
      : image_(std::move(image)), handle_(std::move(handle)) {}
  ~TArchiveCursorReader() override {
    if (handle_ && Error.empty()) image_->GiveBack(std::move(handle_));
  }
  long Read(char* buffer, size_t size) override {
    const la_ssize_t n = Lib().data(handle_->a, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    Error = image_->Path() + ": " + ErrorOf(handle_->a, "the member cannot be read");
    return -1;
  }

 private:
  std::shared_ptr<TArchiveImage> image_;
  std::unique_ptr<TArchiveHandle> handle_;
};

std::shared_ptr<TArchiveImage> TArchiveImage::Empty(const std::string& path) {
  auto image = std::make_shared<TArchiveImage>();
  image->path_ = path;
  TNode root;
  root.isFolder = true;
  root.attributes = platform::kAttrFolder;
  image->nodes_.push_back(root);
  return image;
}

std::shared_ptr<TArchiveImage> TArchiveImage::Load(const std::string& path, std::string& error) {
  struct stat st;
  auto h = OpenArchive(path, false, st, error);
  if (!h) return nullptr;
  const TLibArchive& lib = Lib();
  auto image = Empty(path);
  image->fileSize_ = st.st_size;
  image->fileTime_ = FileTimeOf(st);
  std::vector<TNode>& nodes = image->nodes_;
  std::string& names = image->names_;
  // Folders by their path in the tree, and the folder the last member lay
  // in: members come folder by folder, so most need no look-up at all.
  // Files are not looked up: two nodes of one name are settled at the end.
  std::unordered_map<std::string, uint32_t> folders;
  std::string lastFolderPath;
  uint32_t lastFolder = 0;
  std::vector<uint32_t> seen;  // by node: the last member that named it or lay in it
  std::vector<std::pair<uint32_t, std::string>> hardLinks, symLinks;
  std::vector<std::string_view> parts;
  std::string key;
  auto addNode = [&](uint32_t parent, std::string_view name, bool isFolder, uint32_t member) {
    TNode n;
    n.nameOff = static_cast<uint32_t>(names.size());
    n.nameLen = static_cast<uint32_t>(name.size());
    n.parent = parent;
    n.isFolder = isFolder;
    n.attributes =
        (isFolder ? platform::kAttrFolder : 0u) | (name[0] == '.' ? platform::kAttrHidden : 0u);
    names.append(name);
    nodes.push_back(n);
    seen.push_back(member);
    return static_cast<uint32_t>(nodes.size() - 1);
  };
  // The folder of the first `count` parts, made where it is missing.
  auto folderOf = [&](size_t count, uint32_t member) {
    uint32_t at = 0;
    key.clear();
    for (size_t i = 0; i < count; ++i) {
      if (i) key += '/';
      key.append(parts[i]);
      auto it = folders.find(key);
      if (it != folders.end()) {
        at = it->second;
        continue;
      }
      at = addNode(at, parts[i], true, member);
      folders.emplace(key, at);
    }
    return at;
  };
  seen.push_back(0);
  archive_entry* entry = nullptr;
  for (;;) {
    std::string why;
    const int r = NextHeader(*h, entry, why);
    if (r == 0) break;
    if (r < 0) {
      error = path + ": not a readable archive: " + why;
      return nullptr;
    }
    const uint32_t member = h->next - 1;
    const char* name = lib.pathname(entry);
    if (!name) name = lib.pathnameUtf8(entry);
    if (!name) continue;
    if (!SplitName(name, parts)) {
      image->leftOut_.emplace_back(name);
      continue;
    }
    if (parts.empty()) continue;  // the archive's own folder, "./"
    const mode_t type = lib.filetype(entry);
    // The folder it lies in: the last member's, or looked up.
    const std::string_view last = parts.back();
    const std::string_view full(name);
    std::string_view parentPath = parts.size() == 1
                                      ? std::string_view()
                                      : full.substr(0, static_cast<size_t>(last.data() - full.data()));
    while (!parentPath.empty() && (parentPath.back() == '/' || parentPath.front() == '/')) {
      if (parentPath.back() == '/') parentPath.remove_suffix(1);
      else parentPath.remove_prefix(1);
    }
    uint32_t parent = lastFolder;
    if (parentPath != lastFolderPath || parts.size() == 1) {
      parent = folderOf(parts.size() - 1, member);
      lastFolderPath.assign(parts.size() == 1 ? std::string_view() : parentPath);
      lastFolder = parent;
    }
    seen[parent] = member;
    uint32_t i;
    if (type == AE_IFDIR) {
      i = folderOf(parts.size(), member);
      seen[i] = member;
    } else {
      i = addNode(parent, last, false, member);
    }
    TNode& n = nodes[i];
    n.member = member;
    if (lib.mtimeIsSet(entry)) {
      const struct timespec ts = {lib.mtime(entry), lib.mtimeNsec(entry)};
      n.time = platform::FileTimeFromTimespec(ts);
    }
    const mode_t perm = lib.perm(entry);
    n.attributes &= ~(platform::kAttrReadOnly | platform::kAttrSystem);
    if (!(perm & S_IWUSR) && type != AE_IFLNK) n.attributes |= platform::kAttrReadOnly;
    if (type == AE_IFDIR) continue;
    n.link = n.textual = type == AE_IFLNK;
    if (const char* target = lib.hardlink(entry)) {
      hardLinks.emplace_back(i, target);
    } else if (n.link) {
      const char* text = lib.symlink(entry);
      n.size = text ? static_cast<int64_t>(std::strlen(text)) : 0;
      if (text) symLinks.emplace_back(i, text);
    } else if (type == AE_IFREG) {
      n.size = lib.sizeIsSet(entry) ? lib.size(entry) : 0;
    } else {
      n.attributes |= platform::kAttrSystem;  // a device or pipe: no bytes
      n.member = kNone;
    }
  }
  image->members_ = h->next;
  if ((lib.format(h->a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
    const int64_t listed = ZipMembers(h->fd.get(), st.st_size);
    if (listed > h->next) {
      error = path + ": not a readable archive: its central directory lists " + std::to_string(listed) +
              " members, of which " + std::to_string(h->next) + " could be read";
      return nullptr;
    }
  }
  // Of two nodes of one name in a folder, the one a later member named (or
  // lay in) stands, as extracting the archive in order leaves it; the other
  // goes with everything below it. Parents come before their children.
  for (uint32_t i = static_cast<uint32_t>(nodes.size()); i-- > 1;)
    seen[nodes[i].parent] = std::max(seen[nodes[i].parent], seen[i]);
  std::vector<uint32_t> order(nodes.size() - 1);
  for (uint32_t i = 1; i < nodes.size(); ++i) order[i - 1] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (nodes[a].parent != nodes[b].parent) return nodes[a].parent < nodes[b].parent;
    if (const int c = image->Name(a).compare(image->Name(b))) return c < 0;
    return seen[a] != seen[b] ? seen[a] < seen[b] : a < b;
  });
  std::vector<uint8_t> alive(nodes.size(), 1);
  for (size_t k = 0; k + 1 < order.size(); ++k)
    if (nodes[order[k]].parent == nodes[order[k + 1]].parent &&
        image->Name(order[k]) == image->Name(order[k + 1]))
      alive[order[k]] = 0;
  for (uint32_t i = 1; i < nodes.size(); ++i)
    if (!alive[nodes[i].parent]) alive[i] = 0;
  std::erase_if(order, [&](uint32_t i) { return !alive[i]; });
  // The children of each folder, folders first, then by name.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (nodes[a].parent != nodes[b].parent) return nodes[a].parent < nodes[b].parent;
    return nodes[a].isFolder > nodes[b].isFolder;
  });
  image->children_ = std::move(order);
  for (uint32_t k = 0; k < image->children_.size(); ++k) {
    TNode& up = nodes[nodes[image->children_[k]].parent];
    if (up.children == 0) up.firstChild = k;
    ++up.children;
  }
  // A hard link holds its target's bytes: the file of that path when the
  // archive ends.
  for (const auto& [i, target] : hardLinks) {
    TNode& n = nodes[i];
    n.member = kNone;
    if (!SplitName(target, parts) || parts.empty()) continue;
    uint32_t at = 0;
    for (size_t k = 0; k < parts.size() && at != kNone; ++k)
      at = image->Child(at, parts[k], k + 1 < parts.size());
    if (at == kNone || at == i) continue;
    n.member = nodes[at].member;
    n.size = nodes[at].size;
    n.link = nodes[at].link;
    n.textual = nodes[at].textual;
  }
  image->linkTargets_ = std::move(symLinks);
  for (const auto& [i, target] : image->linkTargets_) image->FollowLink(i, target);
  names.shrink_to_fit();
  nodes.shrink_to_fit();
  return image;
}

void TArchiveImage::FollowLink(uint32_t link, const std::string& target) {
  // A link is followed as the file system would follow it once extracted,
  // within the archive only: relative to its folder, through real folders,
  // a few links deep. An absolute target lies outside the archive.
  std::string path = target;
  uint32_t from = nodes_[link].parent;
  for (int hops = 0; hops < 8; ++hops) {
    if (path.empty() || path[0] == '/') return;
    uint32_t at = from;
    std::string_view rest = path;
    while (!rest.empty() && at != kNone) {
      const size_t slash = rest.find('/');
      const std::string_view part = rest.substr(0, slash);
      rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        at = at == 0 ? kNone : nodes_[at].parent;
        continue;
      }
      const uint32_t folder = Child(at, part, true);
      at = folder != kNone ? folder : rest.empty() ? Child(at, part, false) : kNone;
    }
    if (at == kNone || nodes_[at].isFolder) return;
    const TNode& t = nodes_[at];
    if (t.textual) {  // a link to a link: on to its target
      if (at == link) return;
      from = t.parent;
      path = LinkTarget(at);
      continue;
    }
    TNode& n = nodes_[link];
    n.textual = false;
    n.member = t.member;
    n.size = t.size;
    n.time = t.time;
    return;
  }
}

std::string TArchiveImage::LinkTarget(uint32_t link) const {
  auto it = std::lower_bound(linkTargets_.begin(), linkTargets_.end(), link,
                             [](const auto& x, uint32_t n) { return x.first < n; });
  return it != linkTargets_.end() && it->first == link ? it->second : std::string();
}

uint32_t TArchiveImage::Child(uint32_t folder, std::string_view name, bool isFolder) const {
  const TNode& f = nodes_[folder];
  if (!f.isFolder || f.children == 0) return kNone;
  const uint32_t* first = Children(folder);
  const uint32_t* last = first + f.children;
  const uint32_t* it = std::lower_bound(first, last, 0u, [&](uint32_t c, uint32_t) {
    const TNode& n = nodes_[c];
    if (n.isFolder != isFolder) return n.isFolder;
    return Name(c) < name;
  });
  return it != last && nodes_[*it].isFolder == isFolder && Name(*it) == name ? *it : kNone;
}

std::unique_ptr<TArchiveHandle> TArchiveImage::Reopen(std::string& error) const {
  struct stat st;
  ++readings_;
  auto h = OpenArchive(path_, false, st, error);
  if (h && (st.st_size != fileSize_ || FileTimeOf(st) != fileTime_)) {
    error = path_ + ": the archive changed since it was read (refresh to read it again)";
    return nullptr;
  }
  return h;
}

void TArchiveImage::GiveBack(std::unique_ptr<TArchiveHandle> handle) {
  std::lock_guard<std::mutex> hold(cursorLock_);
  cursor_ = std::move(handle);
}

std::unique_ptr<TContentsReader> TArchiveImage::Open(uint32_t node, std::string& error) {
  const TNode& n = nodes_[node];
  if (n.isFolder) {
    error = "it is a folder";
    return nullptr;
  }
  if (n.member == kNone) return std::make_unique<TBytesReader>(std::string());
  std::unique_ptr<TArchiveHandle> h;
  {
    std::lock_guard<std::mutex> hold(cursorLock_);
    if (cursor_ && cursor_->next <= n.member) h = std::move(cursor_);
  }
  if (!h) h = Reopen(error);
  if (!h) return nullptr;
  archive_entry* entry = nullptr;
  while (h->next <= n.member) {
    std::string why;
    const int r = NextHeader(*h, entry, why);
    if (r <= 0) {
      error = path_ + ": not a readable archive: " + (r == 0 ? "it ends before the member" : why);
      return nullptr;
    }
  }
  if (n.textual) {
    const char* target = Lib().symlink(entry);
    return std::make_unique<TBytesReader>(target ? target : "");
  }
  return std::make_unique<TArchiveCursorReader>(shared_from_this(), std::move(h));
}

bool TArchiveImage::Sums(uint32_t node, uint32_t& checksum, TDigest& digest, std::string& error) {
  const TNode& n = nodes_[node];
  std::lock_guard<std::mutex> hold(sumsLock_);
  if (!summed_) {
    summed_ = true;
    sumState_.assign(members_, 0);
    checksums_.assign(members_, 0);
    digests_.assign(members_, TDigest{});
    std::vector<uint8_t> wanted(members_, 0), isLink(members_, 0);
    for (const TNode& x : nodes_)
      if (!x.isFolder && x.member != kNone) {
        wanted[x.member] = 1;
        isLink[x.member] = x.textual;
      }
    auto h = Reopen(sumsError_);
    std::vector<char> buffer(kChunk);
    archive_entry* entry = nullptr;
    while (h) {
      std::string why;
      const int r = NextHeader(*h, entry, why);
      if (r < 0) sumsError_ = path_ + ": not a readable archive: " + why;
      if (r <= 0) break;
      const uint32_t m = h->next - 1;
      if (!wanted[m]) continue;
      TDigestState state;
      uint32_t sum = 0;
      auto add = [&](const char* bytes, size_t count) {
        state.Update(bytes, count);
        sum = UpdateChecksum(sum, bytes, count);
      };
      bool failed = false;
      if (isLink[m]) {
        const char* target = Lib().symlink(entry);
        if (target) add(target, std::strlen(target));
      } else {
        for (;;) {
          const la_ssize_t got = Lib().data(h->a, buffer.data(), buffer.size());
          if (got == 0) break;
          if (got < 0) {
            failed = true;
            break;
          }
          add(buffer.data(), static_cast<size_t>(got));
        }
      }
      if (failed) {
        sumsError_ = path_ + ": " + ErrorOf(h->a, "a member cannot be read");
        sumState_[m] = 2;
        break;
      }
      sumState_[m] = 1;
      checksums_[m] = sum;
      digests_[m] = state.Digest();
    }
  }
  if (n.member == kNone) {
    checksum = 0;
    digest = DigestOf("");
    return true;
  }
  if (sumState_[n.member] != 1) {
    error = sumsError_.empty() ? path_ + ": the member could not be read" : sumsError_;
    return false;
  }
  checksum = checksums_[n.member];
  digest = digests_[n.member];
  return true;
}

// ---- sides -----------------------------------------------------------------------

namespace {

// Whether a file begins as one of the kinds read here: the signatures of
// the compressions, zip and 7z, and tar's "ustar" in its first header. Only
// such a file is handed to libarchive, so telling what the two files of a
// text compare are never loads it.
bool MayBeArchive(const std::string& path) {
  struct stat st;
  platform::TFd fd(platform::OpenRegularFile(path, st));
  if (!fd) return false;
  char head[512];
  ssize_t n;
  do n = ::pread(fd.get(), head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  const std::string_view h(head, static_cast<size_t>(n));
  static constexpr std::string_view kStarts[] = {
      {"\x1f\x8b", 2},  // gzip
      {"\xfd"
       "7zXZ\0",
       6},                      // xz
      {"\x5d\0\0", 3},          // lzma
      {"\x28\xb5\x2f\xfd", 4},  // zstd
      {"BZh", 3},               // bzip2
      {"PK\3\4", 4},
      {"PK\5\6", 4},              // zip, and an empty one
      {"7z\xbc\xaf\x27\x1c", 6},  // 7z
  };
  for (std::string_view start : kStarts)
    if (h.starts_with(start)) return true;
  return h.size() >= 262 && h.substr(257, 5) == "ustar";
}

}  // namespace

bool LooksLikeArchive(const std::string& path) {
  if (!MayBeArchive(path) || LooksLikeSnapshot(path)) return false;
  struct stat st;
  std::string error;
  bool opened = false;
  auto h = OpenArchive(path, true, st, error, &opened);
  if (!h) return false;
  archive_entry* entry = nullptr;
  std::string why;
  if (opened && NextHeader(*h, entry, why) == 1) return true;
  // One cut short or damaged near its start is still an archive, and is
  // refused as one with its reason, not taken for a folder.
  return h->next == 0 && (Lib().format(h->a) != 0 || Lib().filterCode(h->a, 0) != ARCHIVE_FILTER_NONE);
}

std::string ArchiveFileOf(const std::string& place) { return SnapshotFileOf(place); }

const TArchiveImage* ArchiveOfSide(const TTreeCompare& tree, TSide side) {
  const TFolder* f = tree.Folder(side);
  const auto* m = f ? dynamic_cast<const TArchiveMechanism*>(f->Mechanism.get()) : nullptr;
  const auto* store = m ? static_cast<const TArchiveStore*>(m->Store()) : nullptr;
  return store ? &store->Image() : nullptr;
}

bool OpenArchiveSide(TTreeCompare& tree, TSide side, std::string& error) {
  const std::string place = tree.Base(side);
  std::string file = ArchiveFileOf(place);
  if (file.empty()) file = place;
  std::shared_ptr<TArchiveImage> image = TArchiveImage::Load(file, error);
  uint32_t node = 0;
  if (image && file.size() < place.size()) {
    // The folder inside it the place names, one name at a time.
    std::vector<std::string_view> parts;
    const std::string rest = place.substr(file.size());
    SplitName(rest, parts);
    for (std::string_view name : parts) {
      node = image->Child(node, name, true);
      if (node == TArchiveImage::kNone) {
        error = file + ": the archive holds no folder " + rest.substr(rest.find_first_not_of('/'));
        while (!error.empty() && error.back() == '/') error.pop_back();
        image.reset();
        node = 0;
        break;
      }
    }
  }
  const bool ok = image != nullptr;
  if (!ok) image = TArchiveImage::Empty(file);
  if (ok && !image->LeftOut().empty())
    ShowMessage(MsgKind::Warning,
                file + ": " + std::to_string(image->LeftOut().size()) +
                    " member(s) left out, their names lead out of the archive\r\rFirst: " +
                    image->LeftOut().front());
  TFolder* base = tree.Folder(side);
  base->ClearChildren();
  base->Mechanism =
      std::make_unique<TArchiveMechanism>(base, std::make_shared<TArchiveStore>(std::move(image)), node);
  return ok;
}

TFolderCompare* OpenArchiveRow(TTreeCompare& tree, TEntryCompare* pair, std::string& error) {
  error.clear();
  if (!pair || pair->IsFolderPair() || !pair->Parent) {
    error = "Only a file can be opened as an archive";
    return nullptr;
  }
  const std::string name = (pair->Left ? pair->Left : pair->Right)->Name.str();
  bool opened = false;
  for (TSide side : kSides) {
    const TEntry* e = pair->Entry(side);
    // An archive inside an archive, or a snapshot's file, has no file on
    // disk to read.
    if (!e || StoreOf(e) || SnapshotOf(e)) continue;
    const std::string path = FullPath(e);
    if (!LooksLikeArchive(path)) continue;
    std::string why;
    auto image = TArchiveImage::Load(path, why);
    if (!image) {
      error = why;
      continue;
    }
    auto store = std::make_shared<TArchiveStore>(std::move(image));
    tree.OpenFileAsFolder(path, [store](TFolder* made) -> std::unique_ptr<TFolderMechanism> {
      return std::make_unique<TArchiveMechanism>(made, store, 0);
    });
    opened = true;
  }
  if (!opened) {
    if (error.empty())
      error = FullPath(pair->Left ? pair->Left : pair->Right) + ": not an archive this program reads";
    return nullptr;
  }
  TFolderCompare* parent = pair->Parent;
  tree.ExpandPair(parent);  // `pair` is gone
  for (auto& c : parent->Children) {
    const TEntry* e = c->Left ? c->Left : c->Right;
    if (!c->IsFolderPair() || e->Name != name || !IsOpenedArchive(e)) continue;
    auto* folder = static_cast<TFolderCompare*>(c.get());
    tree.ExpandPair(folder);
    return folder;
  }
  error = name + ": the archive could not be opened as a folder";
  return nullptr;
}

bool IsOpenedArchive(const TEntry* entry) {
  if (!entry || !entry->IsFolder() || !entry->Parent) return false;
  const auto* f = static_cast<const TFolder*>(entry);
  const auto* m = dynamic_cast<const TArchiveMechanism*>(f->Mechanism.get());
  return m && m->Node() == 0 && !dynamic_cast<const TArchiveMechanism*>(entry->Parent->Mechanism.get());
}

}  // namespace qv
