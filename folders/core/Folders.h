// The trees of a folder comparison: one tree of entries per side (files and
// folders as last read) and one tree of left/right pairs, with the paths of
// entries, the reading of a folder's contents under the masks, and the
// pairing of two folders' children.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/Side.h"

namespace qv {

class TFolder;
class TFolderMechanism;
class TTreeCompare;
class TFolderCompare;

class TEntry {
 public:
  TEntry(TFolder* parent, std::string name);
  virtual ~TEntry();
  TEntry(const TEntry&) = delete;
  TEntry& operator=(const TEntry&) = delete;
  // Entries and pairs come by the million: they are carved from shared
  // blocks, without the allocator's own bytes on each.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  bool IsFolder() const { return isFolder_; }

  TFolder* Parent;
  std::string Name;  // bytes as listed; a base folder's path as given
  int64_t Size = 0;
  int64_t Time = 0;  // local file time, after the side's time-zone hours when listed
  uint32_t Attributes = 0;
  uint32_t Checksum = 0;  // 0: not computed yet
  // The name is a symbolic link: deleting removes the link, never its target.
  bool Link = false;

 protected:
  TEntry(TFolder* parent, std::string name, bool isFolder);

 private:
  bool isFolder_ = false;
};

class TFolder : public TEntry {
 public:
  TFolder(TFolder* parent, std::string name);
  ~TFolder() override;

  void ClearChildren();

  std::vector<std::unique_ptr<TEntry>> Children;  // in EntryOrder
  bool RereadPending = false;
  std::unique_ptr<TFolderMechanism> Mechanism;
  // Set on the two base folders only: the comparison they belong to.
  TTreeCompare* Tree = nullptr;
  // Device and inode of the folder (links followed), known once it was listed
  // or read; a folder with the identity of one of its ancestors is a loop.
  bool HasIdentity = false;
  uint64_t Device = 0, Inode = 0;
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
  uint8_t Status = 0;       // 0 matching, 2 mismatched, 3 left only, 4 right only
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

// Pair status values.
constexpr uint8_t kStatusMatch = 0;
constexpr uint8_t kStatusMismatch = 2;
constexpr uint8_t kStatusLeftOnly = 3;
constexpr uint8_t kStatusRightOnly = 4;
// The status of a pair with an entry on side `s` only.
constexpr uint8_t OnlyOn(TSide s) { return s == TSide::Left ? kStatusLeftOnly : kStatusRightOnly; }

// The base folder above an entry (the entry itself for a base folder).
const TFolder* BaseFolder(const TEntry* e);
// The comparison an entry belongs to, or null for a folder outside one.
TTreeCompare* TreeOf(const TEntry* e);

// A folder listed through a link that leads back to itself or to a folder
// above it: following it would never end.
bool LeadsUpTree(const TFolder* folder);

std::string FullPath(const TEntry* e);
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
// The visitor that appends a new pair to owner's children, with its status.
bool AddPair(TFolderCompare* owner, TEntry* left, TEntry* right);
// Sort comparison of two pairs under the comparison's SortOrder: true when a
// goes before b.
bool PairOrder(const TTreeCompare& tree, const TEntryCompare* a, const TEntryCompare* b);

}  // namespace qv
