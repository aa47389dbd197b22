#include "folders/core/Folders.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>

#include "folders/core/FoldMech.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "shell/core/QVProcs.h"

namespace qv {

namespace {

// The entries from the base folder down to `e`, base first.
void ChainTo(const TEntry* e, std::vector<const TEntry*>& chain) {
  chain.clear();
  for (const TEntry* p = e; p; p = p->Parent) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
}

// The path of chain[from..] joined, each name counted once.
std::string JoinChain(const std::vector<const TEntry*>& chain, size_t from) {
  size_t bytes = 0;
  for (size_t i = from; i < chain.size(); ++i) bytes += chain[i]->Name.size() + 1;
  std::string out;
  out.reserve(bytes);
  for (size_t i = from; i < chain.size(); ++i) AppendPathName(out, chain[i]->Name);
  return out;
}

// Small objects by size class (8 bytes apart), carved from 256 KiB blocks
// that are kept for reuse. Under the address sanitizer the plain allocator
// stays, so that a freed entry is still caught when used.
class TSmallPool {
 public:
  void* Allocate(size_t size) {
#if !defined(__SANITIZE_ADDRESS__)
    const size_t k = (size + 7) / 8;
    if (k < kClasses) {
      TLock lock(busy_);
      if (Free* f = free_[k]) {
        free_[k] = f->next;
        return f;
      }
      const size_t bytes = k * 8;
      if (left_ < bytes) {
        block_ = static_cast<char*>(::operator new(kBlock));
        blocks_.push_back(block_);
        left_ = kBlock;
      }
      void* p = block_;
      block_ += bytes;
      left_ -= bytes;
      return p;
    }
#endif
    return ::operator new(size);
  }
  void Release(void* p, size_t size) {
#if !defined(__SANITIZE_ADDRESS__)
    const size_t k = (size + 7) / 8;
    if (k < kClasses) {
      TLock lock(busy_);
      auto* f = static_cast<Free*>(p);
      f->next = free_[k];
      free_[k] = f;
      return;
    }
#endif
    ::operator delete(p);
  }

 private:
  struct Free {
    Free* next;
  };
  class TLock {
   public:
    explicit TLock(std::atomic_flag& f) : f_(f) {
      while (f_.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~TLock() { f_.clear(std::memory_order_release); }

   private:
    std::atomic_flag& f_;
  };
  static constexpr size_t kClasses = 33;  // up to 256 bytes
  static constexpr size_t kBlock = 256 * 1024;
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  Free* free_[kClasses] = {};
  char* block_ = nullptr;
  size_t left_ = 0;
  std::vector<char*> blocks_;  // kept: entries may outlive any one comparison
};

// Never destroyed: entries of static comparisons are freed after it would be.
TSmallPool& Pool() {
  static TSmallPool* pool = new TSmallPool;
  return *pool;
}

// 0 is never given, so it can stand for "no pair".
std::atomic<uint64_t> nextPairSerial{1};

}  // namespace

void TName::Set(std::string_view s) {
  if (s.size() <= kInline) {
    std::memcpy(buf_, s.data(), s.size());
    buf_[s.size()] = 0;
    buf_[kInline] = static_cast<char>(kInline - s.size());
    return;
  }
  char* p = static_cast<char*>(Pool().Allocate(s.size() + 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  const auto n = static_cast<uint32_t>(s.size());
  std::memcpy(buf_, &p, sizeof p);
  std::memcpy(buf_ + sizeof p, &n, sizeof n);
  buf_[kInline] = kLongMark;
}

void TName::Assign(std::string_view s) {
  TName copy(s);  // s may be this name's own bytes
  Release();
  std::memcpy(buf_, copy.buf_, sizeof buf_);
  copy.Clear();
}

void TName::Release() {
  if (Long()) Pool().Release(LongData(), LongSize() + 1);
  Clear();
}

void* TEntry::operator new(size_t size) { return Pool().Allocate(size); }
void TEntry::operator delete(void* p, size_t size) { Pool().Release(p, size); }
void* TEntryCompare::operator new(size_t size) { return Pool().Allocate(size); }
void TEntryCompare::operator delete(void* p, size_t size) { Pool().Release(p, size); }

TEntry::TEntry(TFolder* parent, std::string_view name) : TEntry(parent, name, false) {}

TEntry::TEntry(TFolder* parent, std::string_view name, bool isFolder)
    : Parent(parent), Name(name), isFolder_(isFolder) {}

TEntry::~TEntry() {
  if (!isFolder_ && Parent && Parent->Digests) Parent->Digests->erase(this);
}

const TDigest* KeptDigest(const TEntry* file) {
  if (!file->Parent || !file->Parent->Digests) return nullptr;
  auto it = file->Parent->Digests->find(file);
  return it == file->Parent->Digests->end() ? nullptr : &it->second;
}

void KeepDigest(const TEntry* file, const TDigest& digest) {
  TFolder* parent = file->Parent;
  if (!parent) return;
  if (!parent->Digests) parent->Digests = std::make_unique<std::unordered_map<const TEntry*, TDigest>>();
  (*parent->Digests)[file] = digest;
}

TFolder::TFolder(TFolder* parent, std::string_view name)
    : TEntry(parent, name, true),
      Mechanism(std::make_unique<TDirectory>(this)),
      Top(parent ? parent->Top : this) {}

TFolder::~TFolder() {
  ClearChildren();
  ForgetListedFolder(this);
  ClearIdentity();
}

void TFolder::SetIdentity(uint64_t device, uint64_t inode) {
  ClearIdentity();
  HasIdentity = true;
  Device = device;
  Inode = inode;
  if (!Top->identities_) Top->identities_ = std::make_unique<decltype(identities_)::element_type>();
  ++(*Top->identities_)[{device, inode}];
}

void TFolder::ClearIdentity() {
  if (!HasIdentity) return;
  HasIdentity = false;
  auto& ids = *Top->identities_;
  auto it = ids.find({Device, Inode});
  if (it != ids.end() && --it->second == 0) ids.erase(it);
}

bool TFolder::IdentityShared() const {
  if (!HasIdentity) return false;
  auto it = Top->identities_->find({Device, Inode});
  return it != Top->identities_->end() && it->second > 1;
}

namespace {

// Frees a tree's children last first, each folder after what it holds,
// without a frame per level: a tree thousands of levels deep would run the
// stack out in nested destructors.
template <class Node, class Folder>
void FreeChildren(std::vector<std::unique_ptr<Node>>& children, bool (Node::*isFolder)() const) {
  std::vector<std::unique_ptr<Node>> doomed = std::move(children);
  children.clear();
  while (!doomed.empty()) {
    Node* last = doomed.back().get();
    if ((last->*isFolder)()) {
      auto& kids = static_cast<Folder*>(last)->Children;
      if (!kids.empty()) {
        for (auto& k : kids) doomed.push_back(std::move(k));
        kids.clear();
        continue;
      }
    }
    doomed.pop_back();
  }
}

}  // namespace

void TFolder::ClearChildren() { FreeChildren<TEntry, TFolder>(Children, &TEntry::IsFolder); }

TEntryCompare::TEntryCompare(TFolderCompare* parent) : TEntryCompare(parent, false) {}

TEntryCompare::TEntryCompare(TFolderCompare* parent, bool isFolderPair)
    : Serial(nextPairSerial.fetch_add(1, std::memory_order_relaxed)),
      Parent(parent),
      isFolderPair_(isFolderPair) {
  LeftLines.fill(' ');
  RightLines.fill(' ');
}

TEntryCompare::~TEntryCompare() = default;

TFolderCompare::TFolderCompare(TFolderCompare* parent) : TEntryCompare(parent, true) {}

TFolderCompare::~TFolderCompare() { ClearChildren(); }

void TFolderCompare::ClearChildren() {
  FreeChildren<TEntryCompare, TFolderCompare>(Children, &TEntryCompare::IsFolderPair);
}

const TFolder* BaseFolder(const TEntry* e) {
  if (e->IsFolder()) return static_cast<const TFolder*>(e)->Top;
  if (e->Parent) return e->Parent->Top;
  // A file outside any folder is its own base, as the walk up always gave.
  return static_cast<const TFolder*>(e);
}

namespace {

// What the comparison an entry belongs to tells its entries, or null.
const TBaseContext* ContextOf(const TEntry* e) {
  const TEntry* b = BaseFolder(e);
  return b->IsFolder() ? static_cast<const TFolder*>(b)->Context : nullptr;
}

}  // namespace

TTreeCompare* TreeOf(const TEntry* e) {
  if (!e) return nullptr;
  const TBaseContext* c = ContextOf(e);
  return c ? c->Tree : nullptr;
}

bool LeadsUpTree(const TFolder* folder) {
  // The walk up is only needed when another folder has the same identity,
  // which keeps a tree thousands of levels deep linear.
  if (!folder->IdentityShared()) return false;
  for (const TFolder* up = folder->Parent; up; up = up->Parent)
    if (up->HasIdentity && up->Device == folder->Device && up->Inode == folder->Inode) return true;
  return false;
}

void AppendPathName(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != platform::kPathSep) path += platform::kPathSep;
  path.append(name);
}

namespace {
thread_local const TKnownPath* gKnown = nullptr;
}  // namespace

TKnownPath::TKnownPath(const TFolder* folder, const std::string& path)
    : folder_(folder), path_(&path), outer_(gKnown) {
  gKnown = this;
}

TKnownPath::~TKnownPath() { gKnown = outer_; }

std::string FullPath(const TEntry* e) {
  if (!e->Parent) return e->Name.str();
  for (const TKnownPath* k = gKnown; k; k = k->outer_) {
    if (!k->folder_) continue;
    if (k->folder_ == e) return *k->path_;
    if (k->folder_ == e->Parent) {
      std::string path;
      path.reserve(k->path_->size() + 1 + e->Name.size());
      path = *k->path_;
      AppendPathName(path, e->Name);
      return path;
    }
  }
  std::vector<const TEntry*> chain;
  ChainTo(e, chain);
  return JoinChain(chain, 0);
}

namespace {

// The children of `kids` of e's kind whose names equal e's without regard to
// case, as [first, last).
std::pair<size_t, size_t> CaseGroup(const std::vector<std::unique_ptr<TEntry>>& kids, const TEntry* e) {
  auto less = [](const std::unique_ptr<TEntry>& c, const TEntry* x) {
    if (c->IsFolder() != x->IsFolder()) return c->IsFolder();
    return platform::CompareNoCase(c->Name, x->Name) < 0;
  };
  size_t first = static_cast<size_t>(std::lower_bound(kids.begin(), kids.end(), e, less) - kids.begin());
  size_t last = first;
  while (last < kids.size() && kids[last]->IsFolder() == e->IsFolder() &&
         platform::CompareNoCase(kids[last]->Name, e->Name) == 0)
    ++last;
  return {first, last};
}

// The entry of `other` that e pairs with by the rule of MergePairs: the one
// name equal without regard to case when each side has exactly one, else
// the identical name; null when there is none.
const TEntry* Partner(const TEntry* e, const TFolder* other) {
  auto [lf, ll] = CaseGroup(e->Parent->Children, e);
  auto [rf, rl] = CaseGroup(other->Children, e);
  if (ll - lf == 1 && rl - rf == 1) return other->Children[rf].get();
  for (size_t i = rf; i < rl; ++i)
    if (other->Children[i]->Name == e->Name) return other->Children[i].get();
  return nullptr;
}

}  // namespace

std::string CounterpartPath(const TEntry* e) {
  // The path runs through the partners' own names, so that a folder or file
  // paired with one that differs in case only is reached under that name.
  std::vector<const TEntry*> chain;
  for (const TEntry* p = e; p->Parent; p = p->Parent) chain.push_back(p);
  const TEntry* base = chain.empty() ? e : chain.back()->Parent;
  const TBaseContext* c = ContextOf(base);
  if (!c) return std::string();
  const TSide otherSide = Other(Side(base));
  std::string path = c->Paths[otherSide];
  const TFolder* other = c->Bases[otherSide];
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const TEntry* partner = other ? Partner(*it, other) : nullptr;
    AppendPathName(path, partner ? partner->Name : (*it)->Name);
    other = partner && partner->IsFolder() ? static_cast<const TFolder*>(partner) : nullptr;
  }
  return path;
}

std::string RelativePath(const TEntry* e) {
  if (!e->Parent) return std::string();
  std::vector<const TEntry*> chain;
  ChainTo(e, chain);
  return JoinChain(chain, 1);
}

TSide Side(const TEntry* e) {
  const TFolder* b = BaseFolder(e);
  if (b->Context && b == b->Context->Bases[TSide::Right]) return TSide::Right;
  return TSide::Left;
}

int EntryOrder(const TEntry* a, const TEntry* b) {
  if (a->IsFolder() != b->IsFolder()) return a->IsFolder() ? -1 : 1;
  return platform::CompareNames(a->Name, b->Name);
}

void ReadContents(TFolder* folder, bool filesOnly) {
  auto& kids = folder->Children;
  if (filesOnly) {
    std::erase_if(kids, [](const std::unique_ptr<TEntry>& c) { return !c->IsFolder(); });
  } else {
    folder->ClearChildren();
  }
  // Only identical names of the same kind are the same entry; the maps find
  // them without a search through the list. A listing names each entry once,
  // so they are needed only when a second mask can list a name again, or an
  // exclusion mask must find what an earlier one listed. Excluded children
  // leave a gap that is closed at the end.
  const TBaseContext* context = ContextOf(folder);
  const std::vector<std::string>* masks = context ? context->Masks : nullptr;
  size_t listings = 0;
  if (masks)
    for (const auto& m : *masks) listings += m.empty() || IsFolderMask(m) ? 0 : m[0] == '-' ? 2 : 1;
  std::unordered_map<std::string_view, size_t> files, folders;
  bool mapped = false;
  auto map = [&] {
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids[i]) (kids[i]->IsFolder() ? folders : files).emplace(kids[i]->Name, i);
    mapped = true;
  };
  if (filesOnly || listings > 1) map();
  size_t gaps = 0;
  folder->Mechanism->Enumerate(filesOnly, masks,
                               [&](TFolder*, std::unique_ptr<TEntry> entry, bool exclude, bool&) {
                                 if (!mapped && !exclude) {
                                   kids.push_back(std::move(entry));
                                   return;
                                 }
                                 if (!mapped) map();
                                 auto& names = entry->IsFolder() ? folders : files;
                                 auto it = names.find(entry->Name);
                                 if (exclude) {
                                   if (it != names.end()) {
                                     size_t at = it->second;
                                     names.erase(it);
                                     kids[at].reset();
                                     ++gaps;
                                   }
                                   return;
                                 }
                                 if (it != names.end()) return;
                                 kids.push_back(std::move(entry));
                                 names.emplace(kids.back()->Name, kids.size() - 1);
                               });
  if (gaps) std::erase_if(kids, [](const std::unique_ptr<TEntry>& c) { return !c; });
  if (context && !context->OpenedFiles.empty())
    for (auto& kid : kids) {
      if (kid->IsFolder()) continue;
      auto opened = context->OpenedFiles.find(FullPath(kid.get()));
      if (opened == context->OpenedFiles.end()) continue;
      auto made = std::make_unique<TFolder>(folder, kid->Name);
      made->Mechanism = opened->second(made.get());
      if (!made->Mechanism) continue;
      made->Size = kid->Size;
      made->Time = kid->Time;
      made->Attributes = kid->Attributes | platform::kAttrFolder;
      kid = std::move(made);
    }
  // A listing read ahead comes sorted already.
  auto before = [](const std::unique_ptr<TEntry>& a, const std::unique_ptr<TEntry>& b) {
    return EntryOrder(a.get(), b.get()) < 0;
  };
  if (!std::is_sorted(kids.begin(), kids.end(), before)) std::sort(kids.begin(), kids.end(), before);
  kids.shrink_to_fit();  // kept until the folder is read again
}

namespace {

// The run of children from i that are of the same kind as children[i] and
// equal to it without regard to case; returns its end.
size_t GroupEnd(const std::vector<std::unique_ptr<TEntry>>& c, size_t i) {
  size_t j = i + 1;
  while (j < c.size() && c[j]->IsFolder() == c[i]->IsFolder() &&
         platform::CompareNoCase(c[j]->Name, c[i]->Name) == 0)
    ++j;
  return j;
}

int GroupOrder(const TEntry* a, const TEntry* b) {
  if (a->IsFolder() != b->IsFolder()) return a->IsFolder() ? -1 : 1;
  return platform::CompareNoCase(a->Name, b->Name);
}

}  // namespace

bool MergePairs(TFolderCompare* owner, TFolder* left, TFolder* right, const TPairVisitor& visitor) {
  static const std::vector<std::unique_ptr<TEntry>> kNone;
  const auto& l = left ? left->Children : kNone;
  const auto& r = right ? right->Children : kNone;
  size_t i = 0, j = 0;
  while (i < l.size() && j < r.size()) {
    int c = GroupOrder(l[i].get(), r[j].get());
    if (c < 0) {
      if (visitor(owner, l[i++].get(), nullptr)) return true;
      continue;
    }
    if (c > 0) {
      if (visitor(owner, nullptr, r[j++].get())) return true;
      continue;
    }
    size_t ie = GroupEnd(l, i), je = GroupEnd(r, j);
    if (ie - i == 1 && je - j == 1) {
      if (visitor(owner, l[i++].get(), r[j++].get())) return true;
      continue;
    }
    // Several names that differ only in case: only identical ones pair.
    while (i < ie || j < je) {
      int d = i == ie ? 1 : j == je ? -1 : platform::CompareNames(l[i]->Name, r[j]->Name);
      TEntry* a = d <= 0 ? l[i].get() : nullptr;
      TEntry* b = d >= 0 ? r[j].get() : nullptr;
      if (a) ++i;
      if (b) ++j;
      if (visitor(owner, a, b)) return true;
    }
  }
  while (i < l.size())
    if (visitor(owner, l[i++].get(), nullptr)) return true;
  while (j < r.size())
    if (visitor(owner, nullptr, r[j++].get())) return true;
  return false;
}

}  // namespace qv
