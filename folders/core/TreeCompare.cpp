#include "folders/core/TreeCompare.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "folders/core/ContentsAhead.h"
#include "folders/core/EntryCompare.h"
#include "folders/core/FoldMech.h"
#include "folders/core/QuickCompare.h"
#include "folders/core/SnapshotSide.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/FolderPrefetch.h"
#include "shell/core/Prompt.h"

namespace qv {

TTreeCompare TreeCompare;

// ---- display list -------------------------------------------------------

void TDisplayList::Clear() { Replace({}); }

void TDisplayList::Insert(int at, const std::vector<TEntryCompare*>& pairs) {
  if (pairs.empty()) return;
  rows_.insert(rows_.begin() + at, pairs.begin(), pairs.end());
  if (observer_) observer_->RowsInserted(at, static_cast<int>(pairs.size()));
}

void TDisplayList::Erase(int first, int count) {
  if (count <= 0) return;
  rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
  if (observer_) observer_->RowsRemoved(first, count);
}

void TDisplayList::Replace(std::vector<TEntryCompare*> rows) {
  rows_ = std::move(rows);
  if (observer_) observer_->Reset();
}

void TDisplayList::InvalidateRow(int row) {
  if (observer_) observer_->RowChanged(row);
}

void TDisplayList::BeginUpdate() {
  if (suspended_++ == 0 && observer_) observer_->UpdatesSuspended(true);
}

void TDisplayList::EndUpdate() {
  if (--suspended_ == 0 && observer_) observer_->UpdatesSuspended(false);
}

namespace {

// Suspends list updates for a scope, and for long operations disables the
// main window and shows the progress window.
class TBatch {
 public:
  TBatch(TDisplayList& d, bool disableWindow) : d_(d), disable_(disableWindow) {
    d_.BeginUpdate();
    if (disable_ && d_.Observer()) d_.Observer()->WindowEnabled(false);
  }
  ~TBatch() {
    if (progress_) Prompt().ProgressHide();
    if (disable_ && d_.Observer()) d_.Observer()->WindowEnabled(true);
    d_.EndUpdate();
  }
  void Progress(const std::string& caption) {
    if (!progress_) Prompt().ProgressShow(caption);
    progress_ = true;
  }

 private:
  TDisplayList& d_;
  bool disable_;
  bool progress_ = false;
};

TFolder* AsFolder(TEntry* e) { return e && e->IsFolder() ? static_cast<TFolder*>(e) : nullptr; }

bool IsOwnAncestor(const TEntry* e) {
  return e && e->IsFolder() && LeadsUpTree(static_cast<const TFolder*>(e));
}

// The folder of one side of a pair when it may be opened: not one of its own
// ancestors.
TFolder* OpenableFolder(TEntry* e) { return IsOwnAncestor(e) ? nullptr : AsFolder(e); }

std::string_view BaseNameOf(std::string_view name) {
  size_t p = name.find_last_of('.');
  return p == std::string::npos ? std::string_view(name) : std::string_view(name).substr(0, p);
}

}  // namespace

// ---- setup ----------------------------------------------------------------

TTreeCompare::TTreeCompare()
    : Root(std::make_unique<TFolderCompare>(nullptr)),
      leftBase_(std::make_unique<TFolder>(nullptr, std::string())),
      rightBase_(std::make_unique<TFolder>(nullptr, std::string())) {
  leftBase_->Tree = this;
  rightBase_->Tree = this;
  Root->Left = leftBase_.get();
  Root->Right = rightBase_.get();
}

TTreeCompare::~TTreeCompare() {
  Display.SetObserver(nullptr);
  Display.rows_.clear();
  Root.reset();  // pairs first: they point into the folders
}

void TTreeCompare::SetBases(const std::string& leftPath, const std::string& rightPath) {
  // The rows point at the pairs about to go.
  Display.Clear();
  Root->ClearChildren();
  Root->Expanded = false;
  Root->DisplayIndex = -1;
  for (TFolder* b : {leftBase_.get(), rightBase_.get()}) {
    b->ClearChildren();
    b->ClearIdentity();
    b->RereadPending = false;
    b->Mechanism = std::make_unique<TDirectory>(b);  // a snapshot side is made one again by its caller
  }
  leftBase_->Name = leftPath;
  rightBase_->Name = rightPath;
  basePaths_[TSide::Left] = leftPath;
  basePaths_[TSide::Right] = rightPath;
  skipped_ = 0;
}

const std::string& TTreeCompare::LeftBase() const { return basePaths_[TSide::Left]; }
const std::string& TTreeCompare::RightBase() const { return basePaths_[TSide::Right]; }

void TTreeCompare::SetDisplayFilter(int filter) {
  // Matching, mismatched, pairs, orphans, left older, left newer.
  static const bool kTable[8][6] = {
      {1, 1, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0},
      {0, 1, 1, 0, 0, 0}, {1, 1, 0, 1, 0, 0}, {0, 1, 1, 0, 1, 0}, {0, 1, 1, 0, 0, 1},
  };
  const bool* t = kTable[filter >= 0 && filter < 8 ? filter : 0];
  ShowMatching = t[0];
  ShowMismatched = t[1];
  ShowPairs = t[2];
  ShowOrphans = t[3];
  OnlyLeftOlder = t[4];
  OnlyLeftNewer = t[5];
}

// ---- entry comparison -----------------------------------------------------

int TTreeCompare::CompareTimes(int64_t a, int64_t b) const {
  return qv::CompareTimes(a, b, Criteria.UseTimeTolerance());
}

bool TTreeCompare::MetadataDiffers(const TEntry* l, const TEntry* r) const {
  const TFolderCompareRules& c = Criteria;
  if (c.CheckSize() && SizesDiffer(l, r)) return true;
  if (c.CheckTimestamp() && CompareTimes(l->Time, r->Time) != 0) return true;
  auto bitDiffers = [&](uint32_t bit) { return ((l->Attributes ^ r->Attributes) & bit) != 0; };
  if (c.CheckArchive() && bitDiffers(platform::kAttrArchive)) return true;
  if (c.CheckSystem() && bitDiffers(platform::kAttrSystem)) return true;
  if (c.CheckHidden() && bitDiffers(platform::kAttrHidden)) return true;
  if (c.CheckReadonly() && bitDiffers(platform::kAttrReadOnly)) return true;
  return false;
}

bool TTreeCompare::NeedsContents(const TEntry* l, const TEntry* r) const {
  // A snapshot side is compared by its stored checksums, never read ahead.
  return !l->IsFolder() && !r->IsFolder() && Criteria.CheckContents() && !SnapshotOf(l) &&
         !SnapshotOf(r) && !MetadataDiffers(l, r);
}

bool TTreeCompare::Differs(const TEntry* l, const TEntry* r) const {
  if (l->IsFolder() || r->IsFolder()) return false;
  if (MetadataDiffers(l, r)) return true;
  if (Criteria.CheckContents()) {
    if (const int d = SnapshotContentsDiffer(l, r); d != -1) {
      if (d == -2) ++skipped_;
      return d == 1;
    }
    const std::string lp = FullPath(l), rp = FullPath(r);
    if (lp == rp) return false;
    int same = 0;
    TContentsAhead* ahead = contentsAhead_;
    if (!ahead || !ahead->TakeCompare(l, r, lp, rp, same))
      same = QuickCompareFiles(lp, rp, Criteria, TextRules);
    if (same < 0) ++skipped_;
    return same == 0;
  }
  return false;
}

namespace {

// Tells the tree's contents read-ahead, for as long as it lives, which file pairs of
// two folders MergePairs is about to compare by contents, in that order.
class TPlannedContents {
 public:
  TPlannedContents(const TTreeCompare& tree, TFolder* l, TFolder* r) : ahead_(tree.ContentsAhead()) {
    if (!ahead_ || ahead_->PlansAcrossFolders() || !l || !r || !tree.Criteria.CheckContents()) {
      ahead_ = nullptr;
      return;
    }
    auto pairs = std::make_shared<std::vector<std::pair<const TEntry*, const TEntry*>>>();
    MergePairs(nullptr, l, r, [&](TFolderCompare*, TEntry* a, TEntry* b) {
      if (a && b && tree.NeedsContents(a, b)) pairs->emplace_back(a, b);
      return false;
    });
    ahead_->Plan(
        [pairs, i = size_t{0}](TContentsTask& t) mutable {
          if (i == pairs->size()) return false;
          const auto [a, b] = (*pairs)[i++];
          t.left = a;
          t.right = b;
          t.leftPath = FullPath(a);
          t.rightPath = FullPath(b);
          t.size = std::max(a->Size, b->Size);
          return true;
        },
        tree.Criteria.UseTextBasedQC(), tree.TextRules.FlexibleTerm());
  }
  ~TPlannedContents() {
    if (ahead_) ahead_->Clear();
  }
  TPlannedContents(const TPlannedContents&) = delete;
  TPlannedContents& operator=(const TPlannedContents&) = delete;

 private:
  TContentsAhead* ahead_;
};

// Plans the file pairs of a whole walk over two trees from the listings the
// folder read-ahead holds before the walk takes them, so that the files of
// many small folders are read by the workers together. It guesses the pairs
// (the same name on both sides, and the same size when sizes count) and the
// walk's order (a folder's files by name, then its folders); a pair it did
// not foresee is read by the walk, one it planned in vain is dropped unread
// or unshown.
class TPlanAcrossFolders {
 public:
  TPlanAcrossFolders(platform::TFolderPrefetch& prefetch, std::string left, std::string right,
                     bool filesOfTop, bool checkSize, bool showHidden)
      : prefetch_(prefetch), checkSize_(checkSize), showHidden_(showHidden), filesOfTop_(filesOfTop) {
    folders_.emplace_back(std::move(left), std::move(right));
  }

  TNextTask Next(TContentsTask& t) {
    for (;;) {
      if (next_ < ready_.size()) {
        const TReady& p = ready_[next_++];
        t.leftPath = Join(folder_.first, p.left);
        t.rightPath = Join(folder_.second, p.right);
        t.size = p.size;
        return TNextTask::Task;
      }
      ready_.clear();
      next_ = 0;
      if (folders_.empty()) return TNextTask::End;
      folder_ = std::move(folders_.back());
      folders_.pop_back();
      const auto& [leftPath, rightPath] = folder_;
      const bool files = std::exchange(filesOfTop_, true);
      std::vector<TItem> l, r;
      // Gone: the walk is there already, or it is not read ahead.
      if (!Look(leftPath, l) || !Look(rightPath, r)) continue;
      std::vector<std::pair<std::string, std::string>> below;
      for (size_t i = 0, j = 0; i < l.size() && j < r.size();) {
        const int c = platform::CompareNames(l[i].name, r[j].name);
        if (c < 0) {
          ++i;
        } else if (c > 0) {
          ++j;
        } else {
          if (l[i].dir && r[j].dir) {
            below.emplace_back(Join(leftPath, l[i].name), Join(rightPath, r[j].name));
          } else if (files && !l[i].dir && !r[j].dir && (!checkSize_ || l[i].size == r[j].size)) {
            ready_.push_back(
                {std::move(l[i].name), std::move(r[j].name), std::max(l[i].size, r[j].size)});
          }
          ++i;
          ++j;
        }
      }
      for (auto it = below.rbegin(); it != below.rend(); ++it) folders_.push_back(std::move(*it));
    }
  }

 private:
  struct TItem {
    std::string name;
    bool dir;
    int64_t size;
  };
  static std::string Join(const std::string& path, const std::string& name) {
    if (path.empty() || path.back() == '/') return path + name;
    return path + '/' + name;
  }
  bool Look(const std::string& path, std::vector<TItem>& out) {
    auto peek = prefetch_.Peek(path, [&](bool listed, const std::vector<platform::FolderItem>& items) {
      if (!listed) return;
      out.reserve(items.size());
      for (const auto& it : items) {
        if (!showHidden_ && (it.st.attributes & (platform::kAttrHidden | platform::kAttrSystem)))
          continue;
        out.push_back({it.name, it.st.isDir, it.st.size});
      }
    });
    std::sort(out.begin(), out.end(),
              [](const TItem& a, const TItem& b) { return platform::CompareNames(a.name, b.name) < 0; });
    return peek == platform::TFolderPrefetch::TPeek::Ready;
  }

  platform::TFolderPrefetch& prefetch_;
  bool checkSize_, showHidden_, filesOfTop_;
  // The folder pairs still to plan, the next one last.
  std::vector<std::pair<std::string, std::string>> folders_;
  // The folder pair planned last and the names of its file pairs.
  struct TReady {
    std::string left, right;
    int64_t size;
  };
  std::pair<std::string, std::string> folder_;
  std::vector<TReady> ready_;
  size_t next_ = 0;
};

}  // namespace

void TTreeCompare::PairByBaseName(TFolderCompare* pair) {
  if (Criteria.CheckExtension()) return;
  auto& c = pair->Children;
  const size_t n = c.size();
  if (n < 2) return;
  // next[s][k]: the first child at k or later that is still in the list and
  // has an entry on side s. The children between a file and its candidates
  // never end the search, so the walk jumps over them.
  TSides<std::vector<size_t>> next;
  for (TSide s : kSides) {
    next[s].resize(n + 1);
    for (size_t k = 0; k <= n; ++k) next[s][k] = k;
  }
  auto has = [&](size_t k, TSide s) { return c[k]->Entry(s) != nullptr; };
  auto find = [&](TSide s, size_t k) {
    size_t root = k;
    while (root < n && (next[s][root] != root || !c[root] || !has(root, s))) {
      if (next[s][root] == root) next[s][root] = root + 1;
      root = next[s][root];
    }
    while (next[s][k] != root && k < n) {  // shorten the path walked
      size_t up = next[s][k];
      next[s][k] = root;
      k = up;
    }
    return root;
  };
  bool removed = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    TEntryCompare* p = c[i].get();
    if (!p || p->IsFolderPair() || (p->Left && p->Right)) continue;
    const TSide s = p->Left ? TSide::Right : TSide::Left;  // the missing side
    const TEntry* present = p->Left ? p->Left : p->Right;
    const std::string_view base = BaseNameOf(present->Name);
    for (size_t j = find(s, i + 1); j < n; j = find(s, j + 1)) {
      TEntryCompare* q = c[j].get();
      TEntry* qs = q->Entry(s);
      TEntry* qo = q->Entry(Other(s));
      if (platform::CompareNoCase(BaseNameOf(qs->Name), base) != 0) break;
      if (!qo) {
        p->Entry(s) = qs;
        p->Status = Differs(p->Left, p->Right) ? kStatusMismatch : kStatusMatch;
        c[j].reset();
        removed = true;
        break;
      }
    }
  }
  if (removed) std::erase_if(c, [](const std::unique_ptr<TEntryCompare>& x) { return !x; });
}

// ---- opening and closing folders -------------------------------------------

void TTreeCompare::SortChildren(TFolderCompare* pair) {
  if (SortOrder == 0) return;
  // Stable: with the time tolerance the date order is not transitive, and a
  // sort that relies on a strict order could run past the list.
  std::stable_sort(
      pair->Children.begin(), pair->Children.end(),
      [this](const std::unique_ptr<TEntryCompare>& a, const std::unique_ptr<TEntryCompare>& b) {
        return PairOrder(*this, a.get(), b.get());
      });
}

bool TTreeCompare::IsLoop(const TFolderCompare* pair) const {
  // A loop on one side must not hide the other side's real folder.
  const TFolder* l = OpenableFolder(pair->Left);
  const TFolder* r = OpenableFolder(pair->Right);
  return !l && !r && (IsOwnAncestor(pair->Left) || IsOwnAncestor(pair->Right));
}

void TTreeCompare::BuildChildren(TFolderCompare* pair) {
  // A side that leads back up the tree is shown empty, so its partner's
  // entries are one-sided.
  TFolder* l = OpenableFolder(pair->Left);
  TFolder* r = OpenableFolder(pair->Right);
  if (l) ReadContents(l, false);
  if (r) ReadContents(r, false);
  pair->ClearChildren();
  {
    TPlannedContents planned(*this, l, r);
    MergePairs(pair, l, r, AddPair);
  }
  PairByBaseName(pair);
  SortChildren(pair);
  pair->Children.shrink_to_fit();
  pair->Expanded = true;
}

void TTreeCompare::ExpandPair(TFolderCompare* pair) {
  if (IsLoop(pair)) return;
  TBatch batch(Display, false);
  // Expanding an open folder reads it anew; its old rows go first.
  if (pair->Expanded) RemoveRows(pair, false);
  BuildChildren(pair);
  InsertRows(pair, false);
}

void TTreeCompare::CollapsePair(TFolderCompare* pair) {
  TBatch batch(Display, false);
  RemoveRows(pair, false);
  pair->Expanded = false;
  pair->ClearChildren();
}

void TTreeCompare::ExpandBelow(TFolderCompare* p, TWalkPaths& w) {
  Prompt().ProcessMessages();
  if (CancelRequested) return;
  Prompt().ProgressItem(w.rel);
  for (size_t i = 0; i < p->Children.size(); ++i) {
    if (CancelRequested) break;
    TEntryCompare* c = p->Children[i].get();
    if (!c->IsFolderPair()) continue;
    auto* fc = static_cast<TFolderCompare*>(c);
    const size_t keep[3] = {w.rel.size(), w.left.size(), w.right.size()};
    const TEntry* named = fc->Left ? fc->Left : fc->Right;
    AppendPathName(w.rel, named->Name);
    AppendPathName(w.left, (fc->Left ? fc->Left : named)->Name);
    AppendPathName(w.right, (fc->Right ? fc->Right : named)->Name);
    if (!fc->Expanded && !IsLoop(fc)) {
      TKnownPath left(AsFolder(fc->Left), w.left), right(AsFolder(fc->Right), w.right);
      BuildChildren(fc);
    }
    ExpandBelow(fc, w);
    w.rel.resize(keep[0]);
    w.left.resize(keep[1]);
    w.right.resize(keep[2]);
  }
}

void TTreeCompare::ExpandAll(TFolderCompare* pair) {
  // The tree is opened first and the rows laid out once at the end, so the
  // cost stays in proportion to the number of rows.
  TBatch batch(Display, true);
  CancelRequested = false;
  batch.Progress("Expanding...");
  struct Finish {
    TTreeCompare* t;
    ~Finish() { t->RebuildRows(nullptr); }
  } finish{this};
  // Worker threads read the folders ahead of the walk below.
  TFolderCompare* top = pair ? pair : Root.get();
  std::vector<std::string> roots;
  if (ShowFolders)
    for (TEntry* e : {top->Left, top->Right})
      if (e && e->IsFolder()) roots.push_back(FullPath(e));
  platform::TFolderPrefetch prefetch(roots, ShowHidden);
  TContentsAhead contentsAhead;  // and the files whose contents it compares
  TWalkAhead walk(*this, &prefetch, &contentsAhead);
  if (Criteria.CheckContents() && roots.size() == 2) {
    auto plan = std::make_shared<TPlanAcrossFolders>(prefetch, roots[0], roots[1], !top->Expanded,
                                                     Criteria.CheckSize(), ShowHidden);
    contentsAhead.PlanAcrossFolders([plan](TContentsTask& t) { return plan->Next(t); },
                                    Criteria.UseTextBasedQC(), TextRules.FlexibleTerm());
  }
  TFolderCompare* start = pair ? pair : Root.get();
  if (!start->Expanded && (!pair || !IsLoop(pair))) BuildChildren(start);
  const TEntry* named = start->Left ? start->Left : start->Right;
  TWalkPaths w{RelativePath(named), FullPath(start->Left ? start->Left : named),
               FullPath(start->Right ? start->Right : named)};
  ExpandBelow(start, w);
}

void TTreeCompare::CollapseAll() {
  TBatch batch(Display, true);
  bool any = false;
  for (auto& c : Root->Children) {
    if (!c->IsFolderPair()) continue;
    auto* fc = static_cast<TFolderCompare*>(c.get());
    if (!fc->Expanded) continue;
    fc->Expanded = false;
    fc->ClearChildren();
    any = true;
  }
  if (any) RebuildRows(nullptr);
}

// ---- keeping up to date --------------------------------------------------------

void TTreeCompare::MarkForReread() {
  std::vector<TFolderCompare*> stack{Root.get()};
  while (!stack.empty()) {
    TFolderCompare* p = stack.back();
    stack.pop_back();
    if (TFolder* l = AsFolder(p->Left)) l->RereadPending = true;
    if (TFolder* r = AsFolder(p->Right)) r->RereadPending = true;
    for (auto& c : p->Children)
      if (c->IsFolderPair() && static_cast<TFolderCompare*>(c.get())->Expanded)
        stack.push_back(static_cast<TFolderCompare*>(c.get()));
  }
}

bool TTreeCompare::RefreshTree(TFolderCompare* p, std::string& rel) {
  Prompt().ProcessMessages();
  if (CancelRequested) return false;
  for (size_t i = 0; i < p->Children.size(); ++i) {
    TEntryCompare* c = p->Children[i].get();
    if (c->IsFolderPair() && static_cast<TFolderCompare*>(c)->Expanded) {
      const size_t keep = rel.size();
      AppendPathName(rel, (c->Left ? c->Left : c->Right)->Name);
      RefreshTree(static_cast<TFolderCompare*>(c), rel);
      rel.resize(keep);
    }
  }
  bool read = false;
  for (TEntry* e : {p->Left, p->Right}) {
    TFolder* f = OpenableFolder(e);
    if (f && f->RereadPending) {
      // The progress window shows only while folders are read.
      if (!refreshShown_) Prompt().ProgressShow("Refreshing...");
      refreshShown_ = true;
      ReadContents(f, true);
      f->RereadPending = false;
      read = true;
    }
  }
  if (read) {
    Prompt().ProgressItem(rel);
    std::erase_if(p->Children,
                  [](const std::unique_ptr<TEntryCompare>& c) { return !c->IsFolderPair(); });
    TFolder* lf = OpenableFolder(p->Left);
    TFolder* rf = OpenableFolder(p->Right);
    TPlannedContents planned(*this, lf, rf);
    MergePairs(p, lf, rf, [](TFolderCompare* o, TEntry* l, TEntry* r) {
      if ((l && l->IsFolder()) || (r && r->IsFolder())) return false;
      return AddPair(o, l, r);
    });
    PairByBaseName(p);
    SortChildren(p);
  }
  refreshed_.insert(p);
  return true;
}

void TTreeCompare::RefreshDisplay() {
  TBatch batch(Display, true);
  CancelRequested = false;
  RefreshPair(Root.get());
}

void TTreeCompare::RefreshPair(TFolderCompare* pair) {
  // The tree is brought up to date first and the rows laid out once; pairs a
  // cancel kept from being refreshed keep the rows they had.
  TBatch batch(Display, false);
  TContentsAhead contentsAhead;
  TWalkAhead walk(*this, folderAhead_, &contentsAhead);
  refreshed_.clear();
  refreshShown_ = false;
  struct Finish {
    TTreeCompare* t;
    ~Finish() {
      t->RebuildRows(&t->refreshed_);
      t->refreshed_.clear();
      if (t->refreshShown_) Prompt().ProgressHide();
      t->refreshShown_ = false;
    }
  } finish{this};
  std::string rel = RelativePath(pair->Left ? pair->Left : pair->Right);
  RefreshTree(pair, rel);
}

void TTreeCompare::ReadAdjustedInfo(TEntry* entry, TSide side) const {
  entry->Parent->Mechanism->ReadInfo(entry);
  if (!entry->IsFolder())
    entry->Time += static_cast<int64_t>(TimeZoneHours(side)) * platform::kFileTimeUnitsPerHour;
}

void TTreeCompare::RecheckPair(TEntryCompare* pair) {
  if (pair->Left && pair->Left->Parent) ReadAdjustedInfo(pair->Left, TSide::Left);
  if (pair->Right && pair->Right->Parent) ReadAdjustedInfo(pair->Right, TSide::Right);
  if (!pair->Left) pair->Status = kStatusRightOnly;
  else if (!pair->Right) pair->Status = kStatusLeftOnly;
  else pair->Status = Differs(pair->Left, pair->Right) ? kStatusMismatch : kStatusMatch;
  if (!IsVisible(pair) && pair->DisplayIndex >= 0) {
    int row = pair->DisplayIndex;
    Display.Erase(row, 1);
    pair->DisplayIndex = -1;
    Renumber(row);
  }
  Display.InvalidateRow(pair->DisplayIndex);
}

void TTreeCompare::RemovePair(TEntryCompare* pair) {
  if (pair->DisplayIndex >= 0) {
    // A folder pair's open subtree goes with it.
    int row = pair->DisplayIndex;
    int last = LastRow(pair);
    Display.Erase(row, last - row + 1);
    Renumber(row);
  }
  TFolderCompare* parent = pair->Parent;
  if (!parent) return;
  auto& kids = parent->Children;
  auto it = std::find_if(kids.begin(), kids.end(),
                         [pair](const std::unique_ptr<TEntryCompare>& c) { return c.get() == pair; });
  if (it != kids.end()) kids.erase(it);
}

bool HasHiddenEntry(const TEntryCompare* pair) {
  constexpr uint32_t kHidden = platform::kAttrHidden | platform::kAttrSystem;
  for (const TEntry* e : {pair->Left, pair->Right})
    if (e && (e->Attributes & kHidden)) return true;
  return false;
}

bool IsHiddenPair(const TEntryCompare* pair) {
  // The root pair's entries are the base folders, which are shown whatever
  // their names.
  for (const TEntryCompare* p = pair; p && p->Parent; p = p->Parent)
    if (HasHiddenEntry(p)) return true;
  return false;
}

namespace {

// IsHiddenPair for the rows of a comparison whose hidden pairs get none: the
// walk up stops at the first folder pair that has a row, which is not hidden
// and so has no hidden folder above it. A deep chain costs a step a row, not
// its depth.
bool HiddenWithoutRow(const TEntryCompare* pair) {
  for (const TEntryCompare* p = pair; p && p->Parent; p = p->Parent) {
    if (p != pair && p->DisplayIndex >= 0) return false;
    if (HasHiddenEntry(p)) return true;
  }
  return false;
}

}  // namespace

bool TTreeCompare::IsVisible(const TEntryCompare* p) const {
  if (HiddenWithoutRows && HiddenWithoutRow(p)) return false;
  if (p->IsFolderPair()) return true;
  if (p->Status == kStatusLeftOnly || p->Status == kStatusRightOnly) {
    if (!ShowOrphans) return false;
  } else {
    if (!ShowPairs) return false;
    if (p->Status == kStatusMismatch) {
      if (OnlyLeftOlder) {
        if (CompareTimes(p->Left->Time, p->Right->Time) >= 0) return false;
      } else if (OnlyLeftNewer) {
        if (CompareTimes(p->Left->Time, p->Right->Time) <= 0) return false;
      } else if (!ShowMismatched) {
        return false;
      }
    } else if (!ShowMatching) {
      return false;
    }
  }
  if (CutoffDisabled) return true;
  auto later = [&](const TEntry* e) { return e && CompareTimes(e->Time, CutoffTime) > 0; };
  return later(p->Left) || later(p->Right);
}

// ---- rows --------------------------------------------------------------------

void TTreeCompare::Renumber(int from) {
  auto& rows = Display.rows_;
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < rows.size(); ++i)
    rows[i]->DisplayIndex = static_cast<int>(i);
}

void TTreeCompare::RebuildRows(const std::unordered_set<const TFolderCompare*>* refreshed) {
  // Room for every pair at once: growing a list of a million rows would
  // hold it twice over.
  struct Count {
    size_t operator()(const TFolderCompare* p) const {
      size_t n = p->Children.size();
      for (const auto& c : p->Children)
        if (c->IsFolderPair() && static_cast<const TFolderCompare*>(c.get())->Expanded)
          n += (*this)(static_cast<const TFolderCompare*>(c.get()));
      return n;
    }
  };
  std::vector<TEntryCompare*> rows;
  rows.reserve(Count()(Root.get()));
  struct Walk {
    TTreeCompare* t;
    const std::unordered_set<const TFolderCompare*>* refreshed;
    std::vector<TEntryCompare*>& rows;
    void operator()(TFolderCompare* p) {
      // Children of a pair a cancelled refresh did not reach keep their rows.
      const bool keepOld = refreshed && !refreshed->count(p);
      for (auto& c : p->Children) {
        bool shown = keepOld ? (c->IsFolderPair() || c->DisplayIndex >= 0) : t->IsVisible(c.get());
        if (shown) {
          c->DisplayIndex = static_cast<int>(rows.size());
          rows.push_back(c.get());
        } else {
          c->DisplayIndex = -1;
        }
        if (c->IsFolderPair() && static_cast<TFolderCompare*>(c.get())->Expanded)
          (*this)(static_cast<TFolderCompare*>(c.get()));
      }
    }
  } walk{this, refreshed, rows};
  walk(Root.get());
  Display.Replace(std::move(rows));
  BuildTreeLines();
}

void TTreeCompare::InsertRows(TFolderCompare* pair, bool keepFolders) {
  const int start = pair->DisplayIndex + 1;
  std::vector<TEntryCompare*> seg;
  std::vector<std::pair<int, int>> added;  // runs of new rows: final position, count
  size_t oldLen = 0;
  auto& rows = Display.rows_;
  for (auto& up : pair->Children) {
    TEntryCompare* c = up.get();
    const int old = c->DisplayIndex;
    c->DisplayIndex = -1;
    if (!IsVisible(c)) continue;
    if (c->IsFolderPair() && keepFolders && old >= 0) {
      // The folder's row and its open subtree are still in the list.
      c->DisplayIndex = old;
      const int last = LastRow(c);
      seg.insert(seg.end(), rows.begin() + old, rows.begin() + last + 1);
      oldLen += static_cast<size_t>(last - old + 1);
      continue;
    }
    const int pos = start + static_cast<int>(seg.size());
    if (!added.empty() && added.back().first + added.back().second == pos) ++added.back().second;
    else added.emplace_back(pos, 1);
    seg.push_back(c);
  }
  rows.erase(rows.begin() + start, rows.begin() + start + static_cast<long>(oldLen));
  rows.insert(rows.begin() + start, seg.begin(), seg.end());
  Renumber(start);
  if (IDisplayObserver* o = Display.Observer())
    for (auto [pos, n] : added) o->RowsInserted(pos, n);
  BuildTreeLines();
}

void TTreeCompare::RemoveRows(TFolderCompare* pair, bool keepFolders) {
  const int start = pair->DisplayIndex + 1;
  const int end = LastRow(pair) + 1;
  if (end <= start) return;
  if (!keepFolders) {
    Display.Erase(start, end - start);
    Renumber(start);
    return;
  }
  // Only the rows of the pair's own file pairs go.
  std::vector<char> drop(static_cast<size_t>(end - start), 0);
  for (auto& c : pair->Children)
    if (!c->IsFolderPair() && c->DisplayIndex >= start && c->DisplayIndex < end)
      drop[static_cast<size_t>(c->DisplayIndex - start)] = 1;
  auto& rows = Display.rows_;
  std::vector<std::pair<int, int>> removed;
  size_t w = static_cast<size_t>(start);
  for (int i = start; i < end; ++i) {
    if (drop[static_cast<size_t>(i - start)]) {
      if (!removed.empty() && removed.back().first + removed.back().second == i) ++removed.back().second;
      else removed.emplace_back(i, 1);
    } else {
      rows[w++] = rows[static_cast<size_t>(i)];
    }
  }
  rows.erase(rows.begin() + static_cast<long>(w), rows.begin() + end);
  Renumber(start);
  if (IDisplayObserver* o = Display.Observer())
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) o->RowsRemoved(it->first, it->second);
}

void TTreeCompare::ShiftRows(TFolderCompare* pair, size_t from, int delta) {
  if (pair->Parent) ShiftRows(pair->Parent, IndexInParent(pair) + 1, delta);
  struct Shift {
    int delta;
    void operator()(TFolderCompare* p, size_t from) {
      for (size_t i = from; i < p->Children.size(); ++i) {
        TEntryCompare* c = p->Children[i].get();
        if (c->DisplayIndex < 0) continue;
        c->DisplayIndex += delta;
        if (c->IsFolderPair() && static_cast<TFolderCompare*>(c)->Expanded)
          (*this)(static_cast<TFolderCompare*>(c), 0);
      }
    }
  } shift{delta};
  shift(pair, from);
}

int TTreeCompare::LastRow(const TEntryCompare* pair) const {
  if (!pair->IsFolderPair()) return pair->DisplayIndex;
  auto* fp = static_cast<const TFolderCompare*>(pair);
  if (!fp->Expanded) return pair->DisplayIndex;
  for (auto it = fp->Children.rbegin(); it != fp->Children.rend(); ++it) {
    const TEntryCompare* c = it->get();
    if (c->DisplayIndex < 0) continue;
    return c->IsFolderPair() ? LastRow(c) : c->DisplayIndex;
  }
  return pair->DisplayIndex;
}

size_t TTreeCompare::IndexInParent(const TEntryCompare* pair) {
  const auto& kids = pair->Parent->Children;
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i].get() == pair) return i;
  return kids.size();
}

void TTreeCompare::BuildTreeLines() {
  bool leftFlags[33] = {}, rightFlags[33] = {};
  struct Lines {
    bool* lf;
    bool* rf;
    void operator()(TFolderCompare* p) {
      long lastL = -1, lastR = -1;
      const auto& kids = p->Children;
      for (size_t i = 0; i < kids.size(); ++i) {
        TEntryCompare* c = kids[i].get();
        if (c->DisplayIndex < 0) continue;
        if (c->Left) lastL = static_cast<long>(i);
        if (c->Right) lastR = static_cast<long>(i);
        c->LeftLines.fill(' ');
        c->RightLines.fill(' ');
      }
      const int L = p->Depth;
      for (size_t i = 0; i < kids.size(); ++i) {
        TEntryCompare* c = kids[i].get();
        if (c->DisplayIndex < 0) continue;
        if (L >= 1 && L <= 32) {
          for (int k = 1; k < L; ++k) {
            c->LeftLines[k - 1] = lf[k] ? '|' : ' ';
            c->RightLines[k - 1] = rf[k] ? '|' : ' ';
          }
          const long li = static_cast<long>(i);
          lf[L] = li <= lastL;
          rf[L] = li <= lastR;
          if (lf[L]) c->LeftLines[L - 1] = !c->Left ? '|' : li == lastL ? '\\' : '>';
          if (rf[L]) c->RightLines[L - 1] = !c->Right ? '|' : li == lastR ? '\\' : '>';
          if (li >= lastL) lf[L] = false;
          if (li >= lastR) rf[L] = false;
        }
        if (c->IsFolderPair() && static_cast<TFolderCompare*>(c)->Expanded)
          (*this)(static_cast<TFolderCompare*>(c));
      }
    }
  } lines{leftFlags, rightFlags};
  lines(Root.get());
}

}  // namespace qv
