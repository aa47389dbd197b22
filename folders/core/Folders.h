// The trees of a folder comparison: one tree of entries per side (files and
// folders as last read) and one tree of left/right pairs, with the paths of
// entries, the reading of a folder's contents under the masks, and the
// pairing of two folders' children.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "folders/core/EntryCompare.h"
#include "shell/core/Side.h"

namespace qv {

class TFolder;
class TFolderMechanism;
class TTreeCompare;
class TFolderCompare;

// A pair's status. The numbers are those it always had, which the tests'
// dumps of a tree print.
enum class TPairStatus : uint8_t { Match = 0, Mismatch = 2, LeftOnly = 3, RightOnly = 4 };
inline std::ostream& operator<<(std::ostream& out, TPairStatus s) { return out << static_cast<int>(s); }

// An entry's name. Up to 15 bytes are kept in place; a longer one goes to the
// shared blocks entries are carved from, so no name has a heap string of its
// own. Reads as a std::string_view and converts to a std::string.
class TName {
 public:
  TName() { Clear(); }
  TName(std::string_view s) { Set(s); }
  TName(const std::string& s) { Set(s); }
  TName(const char* s) { Set(s); }
  TName(const TName& o) { Set(o.view()); }
  TName& operator=(const TName& o) {
    if (this != &o) Assign(o.view());
    return *this;
  }
  TName& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  TName& operator=(const std::string& s) { return *this = std::string_view(s); }
  TName& operator=(const char* s) { return *this = std::string_view(s); }
  ~TName() { Release(); }

  std::string_view view() const { return std::string_view(data(), size()); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  explicit operator std::string() const { return str(); }

  const char* data() const { return Long() ? LongData() : buf_; }
  const char* c_str() const { return data(); }
  size_t size() const {
    return Long() ? LongSize() : kInline - static_cast<unsigned char>(buf_[kInline]);
  }
  size_t length() const { return size(); }
  bool empty() const { return size() == 0; }
  char operator[](size_t i) const { return data()[i]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size() - 1]; }
  std::string_view::const_iterator begin() const { return view().begin(); }
  std::string_view::const_iterator end() const { return view().end(); }
  size_t find(char c, size_t from = 0) const { return view().find(c, from); }
  size_t find(std::string_view s, size_t from = 0) const { return view().find(s, from); }
  size_t find_last_of(char c) const { return view().find_last_of(c); }
  size_t find_last_of(std::string_view s) const { return view().find_last_of(s); }
  size_t find_first_of(std::string_view s) const { return view().find_first_of(s); }
  size_t rfind(char c) const { return view().rfind(c); }
  std::string substr(size_t from, size_t n = std::string::npos) const {
    return std::string(view().substr(from, n));
  }
  int compare(std::string_view s) const { return view().compare(s); }

  friend bool operator==(const TName& a, const TName& b) { return a.view() == b.view(); }
  friend bool operator==(const TName& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const TName& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const TName& a, const char* b) { return a.view() == b; }
  friend auto operator<=>(const TName& a, const TName& b) { return a.view() <=> b.view(); }
  friend auto operator<=>(const TName& a, std::string_view b) { return a.view() <=> b; }
  friend std::string operator+(const TName& a, std::string_view b) { return a.str().append(b); }
  friend std::string operator+(const TName& a, const std::string& b) { return a.str().append(b); }
  friend std::string operator+(const TName& a, const char* b) { return a.str().append(b); }
  friend std::string operator+(const TName& a, char b) { return a.str() + b; }
  friend std::string operator+(std::string a, const TName& b) { return a.append(b.view()); }
  friend std::string operator+(const char* a, const TName& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(char a, const TName& b) { return std::string(1, a).append(b.view()); }
  friend std::ostream& operator<<(std::ostream& o, const TName& n) { return o << n.view(); }

 private:
  static constexpr size_t kInline = 15;
  static constexpr char kLongMark = static_cast<char>(0xFF);
  bool Long() const { return buf_[kInline] == kLongMark; }
  void Clear() {
    buf_[0] = 0;
    buf_[kInline] = static_cast<char>(kInline);
  }
  void Set(std::string_view s);
  void Assign(std::string_view s);  // s may lie in this name
  void Release();
  char* LongData() const {
    char* p;
    std::memcpy(&p, buf_, sizeof p);
    return p;
  }
  size_t LongSize() const {
    uint32_t n;
    std::memcpy(&n, buf_ + sizeof(char*), sizeof n);
    return n;
  }
  // In place: the bytes, a 0, and in the last byte 15 less the length (so a
  // name of 15 ends in the 0 it needs). Longer: where it lies, its length,
  // and kLongMark last.
  alignas(8) char buf_[kInline + 1];
};

// What the entries under a comparison's two base folders need of it: the
// comparison keeps one and both its bases point at it.
// The mechanism of a file the user opened as a folder (an archive in a
// folder side), for the folder `made` that stands for it; null when the file
// no longer opens so (it stays a file).
using TFileOpener = std::function<std::unique_ptr<TFolderMechanism>(TFolder* made)>;

struct TBaseContext {
  TTreeCompare* Tree = nullptr;
  TSides<const TFolder*> Bases;
  TSides<std::string> Paths;                        // the bases' names as given
  const std::vector<std::string>* Masks = nullptr;  // the comparison's file masks, in order
  // Files opened as folders, by full path: every listing of the folder they
  // lie in lists them as folders. Empty until one is opened; a new pair of
  // bases forgets them.
  std::unordered_map<std::string, TFileOpener> OpenedFiles;
};

class TEntry {
 public:
  TEntry(TFolder* parent, std::string_view name);
  virtual ~TEntry();
  TEntry(const TEntry&) = delete;
  TEntry& operator=(const TEntry&) = delete;
  // Entries and pairs come by the million: they are carved from shared
  // blocks, without the allocator's own bytes on each.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  bool IsFolder() const { return isFolder_; }

  TFolder* Parent;
  TName Name;  // bytes as listed; a base folder's path as given
  int64_t Size = 0;
  int64_t Time = 0;  // local file time, after the side's time-zone hours when listed
  uint32_t Attributes = 0;
  uint32_t Checksum = 0;  // 0: not computed yet
  // The name is a symbolic link: deleting removes the link, never its target.
  bool Link = false;

 protected:
  TEntry(TFolder* parent, std::string_view name, bool isFolder);

 private:
  bool isFolder_ = false;
};

class TFolder : public TEntry {
 public:
  TFolder(TFolder* parent, std::string_view name);
  ~TFolder() override;

  void ClearChildren();

  std::vector<std::unique_ptr<TEntry>> Children;  // in EntryOrder
  // The strong digests worked out for files of this folder along with their
  // Checksum (a snapshot keeps both), by file; made only when one is kept.
  std::unique_ptr<std::unordered_map<const TEntry*, TDigest>> Digests;
  bool RereadPending = false;
  std::unique_ptr<TFolderMechanism> Mechanism;
  // Set on the two base folders only: the comparison they belong to.
  const TBaseContext* Context = nullptr;
  // Device and inode of the folder (links followed), known once it was listed
  // or read; a folder with the identity of one of its ancestors is a loop.
  // Read them here; set them with SetIdentity and ClearIdentity, which keep
  // the base's count of folders by identity.
  bool HasIdentity = false;
  uint64_t Device = 0, Inode = 0;
  void SetIdentity(uint64_t device, uint64_t inode);
  void ClearIdentity();
  // The base folder this one lies in (itself for a base), so that finding a
  // deep entry's comparison and side does not walk up the whole tree.
  TFolder* const Top;
  // Whether another folder under the same base has this folder's identity:
  // only then can it be one of its own ancestors.
  bool IdentityShared() const;

 private:
  struct TIdentityHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
      return std::hash<uint64_t>()(id.first * 0x9E3779B97F4A7C15u ^ id.second);
    }
  };
  // On a base only: how many folders below it (itself included) have each
  // identity.
  std::unique_ptr<std::unordered_map<std::pair<uint64_t, uint64_t>, uint32_t, TIdentityHash>>
      identities_;
};

// The 32 tree-line columns drawn left of one side's name, each a blank, "|",
// ">" or a backslash; two bits a column keep a row small.
class TTreeLines {
 public:
  class TColumn {
   public:
    TColumn(uint64_t& bits, size_t k) : bits_(bits), shift_(2 * k) {}
    operator char() const { return Char((bits_ >> shift_) & 3u); }
    TColumn& operator=(char c) {
      bits_ = (bits_ & ~(uint64_t{3} << shift_)) | (uint64_t{Code(c)} << shift_);
      return *this;
    }

   private:
    uint64_t& bits_;
    size_t shift_;
  };
  static constexpr size_t kColumns = 32;
  size_t size() const { return kColumns; }
  char operator[](size_t k) const { return Char((bits_ >> (2 * k)) & 3u); }
  TColumn operator[](size_t k) { return TColumn(bits_, k); }
  void fill(char c) { bits_ = Code(c) * 0x5555555555555555u; }
  // The columns as characters, for drawing.
  std::array<char, kColumns> Text() const {
    std::array<char, kColumns> out;
    for (size_t k = 0; k < kColumns; ++k) out[k] = (*this)[k];
    return out;
  }
  bool operator==(const TTreeLines&) const = default;

 private:
  static char Char(uint64_t code) { return " |>\\"[code]; }
  static uint64_t Code(char c) { return c == '|' ? 1 : c == '>' ? 2 : c == '\\' ? 3 : 0; }
  uint64_t bits_ = 0;
};

class TEntryCompare {
 public:
  explicit TEntryCompare(TFolderCompare* parent);
  virtual ~TEntryCompare();
  TEntryCompare(const TEntryCompare&) = delete;
  TEntryCompare& operator=(const TEntryCompare&) = delete;
  // Entries and pairs come by the million: they are carved from shared
  // blocks, without the allocator's own bytes on each.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  bool IsFolderPair() const { return isFolderPair_; }
  TEntry*& Entry(TSide s) { return Pick(s, Left, Right); }
  TEntry* Entry(TSide s) const { return s == TSide::Left ? Left : Right; }

  // Given from a counter when the pair is made and never given again, so a
  // pair noted earlier is found by it and never mistaken for a newer one that
  // took its memory after it was freed.
  const uint64_t Serial;
  TFolderCompare* Parent;
  TEntry* Left = nullptr;   // not owned
  TEntry* Right = nullptr;  // not owned
  TPairStatus Status = TPairStatus::Match;
  int DisplayIndex = -1;
  TTreeLines LeftLines, RightLines;  // see BuildTreeLines

 protected:
  TEntryCompare(TFolderCompare* parent, bool isFolderPair);

 private:
  bool isFolderPair_ = false;
};

class TFolderCompare : public TEntryCompare {
 public:
  explicit TFolderCompare(TFolderCompare* parent);
  ~TFolderCompare() override;

  void ClearChildren();

  std::vector<std::unique_ptr<TEntryCompare>> Children;
  bool Expanded = false;
  int Depth = 0;
};

// The status of a pair with an entry on side `s` only.
constexpr TPairStatus OnlyOn(TSide s) {
  return s == TSide::Left ? TPairStatus::LeftOnly : TPairStatus::RightOnly;
}

// The base folder above an entry (the entry itself for a base folder).
const TFolder* BaseFolder(const TEntry* e);
// The comparison an entry belongs to, or null for a folder outside one.
TTreeCompare* TreeOf(const TEntry* e);

// A folder listed through a link that leads back to itself or to a folder
// above it: following it would never end.
bool LeadsUpTree(const TFolder* folder);

// Adds one name to a path in place, as the paths below join them: a walk that
// keeps its path so costs the path's length, not its length times its depth.
void AppendPathName(std::string& path, std::string_view name);
std::string FullPath(const TEntry* e);
// The strong digest kept with a file's Checksum, or null; and keeping one.
const TDigest* KeptDigest(const TEntry* file);
void KeepDigest(const TEntry* file, const TDigest& digest);
// Tells FullPath, for the length of the scope and on this thread, the path of
// a folder a walk keeps name by name: the folder's path and its children's
// then cost a copy instead of a walk up the tree. The folder and those above
// it must keep their names and stay for as long. Null `folder` tells nothing.
class TKnownPath {
 public:
  TKnownPath(const TFolder* folder, const std::string& path);
  ~TKnownPath();
  TKnownPath(const TKnownPath&) = delete;
  TKnownPath& operator=(const TKnownPath&) = delete;

 private:
  const TFolder* folder_;
  const std::string* path_;
  const TKnownPath* outer_;
  friend std::string FullPath(const TEntry* e);
};
std::string CounterpartPath(const TEntry* e);
std::string RelativePath(const TEntry* e);
TSide Side(const TEntry* e);

// Folders first, then names without regard to case; names that differ only
// in case are told apart byte by byte, so only identical names are equal.
int EntryOrder(const TEntry* a, const TEntry* b);

// Re-reads a folder's children through its mechanism under the comparison's
// masks (every file when the folder belongs to no comparison).
void ReadContents(TFolder* folder, bool filesOnly);

using TPairVisitor = std::function<bool(TFolderCompare* owner, TEntry* left, TEntry* right)>;
// Walks the children of two folders in step (either may be null) and visits
// each pair once; a visitor answering true stops the walk. Names equal without
// regard to case pair only when each side has exactly one of them; otherwise
// identical names pair and the rest stay one-sided. Returns true when stopped.
bool MergePairs(TFolderCompare* owner, TFolder* left, TFolder* right, const TPairVisitor& visitor);

}  // namespace qv
