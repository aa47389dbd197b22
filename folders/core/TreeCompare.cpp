// A folder comparison's tree of pairs: the entry comparison under the
// criteria, pairing two folders' children, opening and closing folder pairs
// and reading them again. Their display rows are kept in TreeRows.cpp.
#include "folders/core/TreeCompare.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "folders/core/ContentsAhead.h"
#include "folders/core/EntryCompare.h"
#include "folders/core/FoldMech.h"
#include "folders/core/QuickCompare.h"
#include "folders/core/SideStore.h"
#include "folders/core/SnapshotSide.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/FolderPrefetch.h"
#include "platform/GitIgnore.h"
#include "shell/core/Prompt.h"

namespace qv {

TTreeCompare TreeCompare;

namespace {

// Suspends list updates for a scope, and for long operations disables the
// main window and shows the progress window.
class TBatch {
 public:
  TBatch(TDisplayList& d, bool disableWindow) : d_(d), disable_(disableWindow) {
    d_.BeginUpdate();
    if (disable_ && d_.Observer()) d_.Observer()->WindowEnabled(false);
  }
  // Undoes the constructor's steps in reverse. Updates resume last, when the progress window is
  // gone and the main window is enabled again.
  ~TBatch() {
    if (progress_) Prompt().ProgressHide();
    if (disable_ && d_.Observer()) d_.Observer()->WindowEnabled(true);
    d_.EndUpdate();
  }
  // The window is shown on the first call only, and the flag set here is what makes the destructor
  // hide it.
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

// Cuts at the last dot: "a.tar.gz" gives "a.tar", a name without a dot is returned whole, and ".x"
// gives an empty base. The result is a view into the argument and must not outlive it.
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
  context_.Tree = this;
  context_.Bases = {leftBase_.get(), rightBase_.get()};
  context_.Masks = &Filters;
  leftBase_->Context = &context_;
  rightBase_->Context = &context_;
  Root->Left = leftBase_.get();
  Root->Right = rightBase_.get();
}

// The observer is detached first so that it hears nothing of the teardown, and the rows are
// cleared directly because nobody is left to notify.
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
  context_.Paths[TSide::Left] = leftPath;
  context_.Paths[TSide::Right] = rightPath;
  context_.OpenedFiles.clear();
  skipped_ = 0;
  gitIgnore_ = {};
  gitIgnoreRead_ = {};
}

const platform::TGitIgnore* TTreeCompare::GitIgnore(TSide side) const {
  if (!LeaveOutGitIgnored) return nullptr;
  if (!gitIgnoreRead_[side]) {
    gitIgnoreRead_[side] = true;
    std::string error;
    gitIgnore_[side] = platform::TGitIgnore::Open(Base(side), error);
    if (!error.empty())
      ShowMessage(MsgKind::Warning, "Cannot tell what git ignores in " + Base(side) + "\r" + error);
  }
  return gitIgnore_[side].get();
}

void TTreeCompare::OpenFileAsFolder(const std::string& path, TFileOpener opener) {
  context_.OpenedFiles[path] = std::move(opener);
}

const std::string& TTreeCompare::LeftBase() const { return context_.Paths[TSide::Left]; }
const std::string& TTreeCompare::RightBase() const { return context_.Paths[TSide::Right]; }

// ---- entry comparison -----------------------------------------------------

int TTreeCompare::CompareTimes(int64_t a, int64_t b) const {
  // The qv:: prefix is needed to reach the free function, because the plain name would find this
  // member first.
  return qv::CompareTimes(a, b, Criteria.UseTimeTolerance());
}

bool TTreeCompare::MetadataDiffers(const TEntry* l, const TEntry* r) const {
  const TFolderCompareRules& c = Criteria;
  if (c.CheckSize() && SizesDiffer(l, r)) return true;
  if (c.CheckTimestamp() && ComparePairTimes(l, r) != 0) return true;
  auto bitDiffers = [&](uint32_t bit) { return ((l->Attributes ^ r->Attributes) & bit) != 0; };
  if (c.CheckArchive() && bitDiffers(platform::kAttrArchive)) return true;
  if (c.CheckSystem() && bitDiffers(platform::kAttrSystem)) return true;
  if (c.CheckHidden() && bitDiffers(platform::kAttrHidden)) return true;
  if (c.CheckReadonly() && bitDiffers(platform::kAttrReadOnly)) return true;
  return false;
}

bool TTreeCompare::NeedsContents(const TEntry* l, const TEntry* r) const {
  // A snapshot side is compared by its stored checksums and a side off the
  // disk through its store, never read ahead.
  return !l->IsFolder() && !r->IsFolder() && Criteria.CheckContents() && !SnapshotOf(l) &&
         !SnapshotOf(r) && !StoreOf(l) && !StoreOf(r) && !MetadataDiffers(l, r);
}

bool TTreeCompare::Differs(const TEntry* l, const TEntry* r) const {
  if (l->IsFolder() || r->IsFolder()) return false;
  if (MetadataDiffers(l, r)) return true;
  if (Criteria.CheckContents()) {
    if (TContentsAnswer off; CompareOffDisk(l, r, Criteria, TextRules, off)) {
      if (off == TContentsAnswer::Skipped) ++skipped_;
      return off == TContentsAnswer::Different;
    }
    const std::string lp = FullPath(l), rp = FullPath(r);
    if (lp == rp) return false;
    TContentsAnswer same = TContentsAnswer::Different;
    TContentsAhead* ahead = contentsAhead_;
    if (!ahead || !ahead->TakeCompare(l, r, lp, rp, same))
      same = QuickCompareFiles(lp, rp, Criteria, TextRules);
    if (same == TContentsAnswer::Skipped) ++skipped_;
    return same == TContentsAnswer::Different;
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

  // Hands out the file pairs of the current folder one by one, and when they run out takes the
  // next folder pair from the stack. A folder whose listing cannot be had is dropped along with
  // everything below it; End comes when the stack is empty.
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
      // The flag applies to the first folder pair alone and is true from then on. When the top
      // folder is already open its files have been compared, so only its subfolders are planned.
      const bool files = std::exchange(filesOfTop_, true);
      std::vector<TItem> l, r;
      // Gone: the walk is there already, or it is not read ahead.
      if (!Look(leftPath, l) || !Look(rightPath, r)) continue;
      std::vector<std::pair<std::string, std::string>> below;
      // A merge of two lists sorted by the same CompareNames: the smaller name has no partner and
      // is passed over. With a, c on the left and b, c on the right, a and b are skipped and c is
      // paired. Names found as a file on one side and a folder on the other are not planned.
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
      // Pushed in reverse because the stack is taken from the back. With subfolders a and b, a is
      // popped first and its own subfolders come before b, which is the depth-first order
      // ExpandBelow follows.
      for (auto it = below.rbegin(); it != below.rend(); ++it) folders_.push_back(std::move(*it));
    }
  }

 private:
  struct TItem {
    std::string name;
    bool dir;
    int64_t size;
  };
  // Avoids a doubled separator: "/" and "a" give "/a", while "/x" and "a" give "/x/a".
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
    // The merge in Next works only if both lists are in CompareNames order, so the order of the
    // listing is not relied on.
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
        p->Status = Differs(p->Left, p->Right) ? TPairStatus::Mismatch : TPairStatus::Match;
        c[j].reset();
        removed = true;
        break;
      }
    }
  }
  if (removed) std::erase_if(c, [](const std::unique_ptr<TEntryCompare>& x) { return !x; });
}

bool AddPair(TFolderCompare* owner, TEntry* left, TEntry* right) {
  std::unique_ptr<TEntryCompare> pair;
  if ((left && left->IsFolder()) || (right && right->IsFolder())) {
    auto fp = std::make_unique<TFolderCompare>(owner);
    fp->Depth = owner->Depth + 1;
    pair = std::move(fp);
  } else {
    pair = std::make_unique<TEntryCompare>(owner);
  }
  pair->Left = left;
  pair->Right = right;
  if (!left) {
    pair->Status = TPairStatus::RightOnly;
  } else if (!right) {
    pair->Status = TPairStatus::LeftOnly;
  } else {
    TTreeCompare* tree = TreeOf(left);
    pair->Status = tree && tree->Differs(left, right) ? TPairStatus::Mismatch : TPairStatus::Match;
  }
  owner->Children.push_back(std::move(pair));
  return false;
}

namespace {

std::string_view Extension(std::string_view name) {
  size_t p = name.find_last_of('.');
  return p == std::string::npos ? std::string_view() : std::string_view(name).substr(p);
}

}  // namespace

bool PairOrder(const TTreeCompare& tree, const TEntryCompare* a, const TEntryCompare* b) {
  if (a->IsFolderPair() != b->IsFolderPair()) return a->IsFolderPair();
  const TEntry* ea = a->Left ? a->Left : a->Right;
  const TEntry* eb = b->Left ? b->Left : b->Right;
  int c = 0;
  switch (tree.SortOrder) {
    case TSortOrder::Size: c = ea->Size > eb->Size ? -1 : ea->Size < eb->Size ? 1 : 0; break;
    case TSortOrder::Type: c = platform::CompareNoCase(Extension(ea->Name), Extension(eb->Name)); break;
    case TSortOrder::Date: c = -tree.CompareTimes(ea->Time, eb->Time); break;
    default: break;
  }
  if (c == 0) c = platform::CompareNames(ea->Name, eb->Name);
  return c < 0;
}

// ---- opening and closing folders -------------------------------------------

void TTreeCompare::SortChildren(TFolderCompare* pair) {
  if (SortOrder == TSortOrder::Name) return;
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
  // Rows go while the pair is still marked open and its children exist. LastRow treats a closed
  // pair as a single row, so clearing Expanded first would leave the subtree's rows behind.
  RemoveRows(pair, false);
  pair->Expanded = false;
  pair->ClearChildren();
}

void TTreeCompare::ExpandBelow(TFolderCompare* p, TWalkPaths& w, const TPairWalk* visit) {
  Prompt().ProcessMessages();
  if (CancelRequested) return;
  Prompt().ProgressItem(w.rel);
  for (size_t i = 0; i < p->Children.size(); ++i) {
    if (CancelRequested) break;
    TEntryCompare* c = p->Children[i].get();
    if (visit) {
      // Only whether a row is given matters here: the pairs below look up
      // to the nearest folder pair with one.
      const bool shown = IsVisible(c);
      c->DisplayIndex = shown ? 0 : -1;
      (*visit)(c, shown);
    }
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
    ExpandBelow(fc, w, visit);
    if (visit) {
      // Everything below was handed on: its pairs and entries go back to
      // the blocks for the folders still to come.
      fc->ClearChildren();
      fc->Expanded = false;
      for (TEntry* e : {fc->Left, fc->Right})
        if (TFolder* f = AsFolder(e)) {
          f->ClearChildren();
          f->Digests.reset();
        }
    }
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
  WalkFrom(pair, nullptr);
}

void TTreeCompare::WalkAll(const TPairWalk& visit) {
  TBatch batch(Display, true);
  CancelRequested = false;
  batch.Progress("Expanding...");
  Display.Clear();
  Root->ClearChildren();
  Root->Expanded = false;
  WalkFrom(nullptr, &visit);
  Root->ClearChildren();
  Root->Expanded = false;
  for (TFolder* b : {leftBase_.get(), rightBase_.get()}) {
    b->ClearChildren();
    b->Digests.reset();
  }
}

void TTreeCompare::WalkFrom(TFolderCompare* pair, const TPairWalk* visit) {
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
  TFolderCompare* start = top;
  if (!start->Expanded && (!pair || !IsLoop(pair))) BuildChildren(start);
  const TEntry* named = start->Left ? start->Left : start->Right;
  TWalkPaths w{RelativePath(named), FullPath(start->Left ? start->Left : named),
               FullPath(start->Right ? start->Right : named)};
  ExpandBelow(start, w, visit);
}

// Only the root's direct children need closing, since clearing them takes the deeper open folders
// along. The root stays open. The old rows point at destroyed pairs until RebuildRows replaces the
// list, which happens before the batch lets updates through.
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

// Adds the side's time zone hours to a file's time after reading it, so a setting of 2 adds two
// hours' worth of file time units. Folder times are left as read. The entry needs a parent, which
// RecheckPair tests before calling.
void TTreeCompare::ReadAdjustedInfo(TEntry* entry, TSide side) const {
  entry->Parent->Mechanism->ReadInfo(entry);
  if (!entry->IsFolder())
    entry->Time += static_cast<int64_t>(TimeZoneHours(side)) * platform::kFileTimeUnitsPerHour;
}

void TTreeCompare::RecheckPair(TEntryCompare* pair) {
  if (pair->Left && pair->Left->Parent) ReadAdjustedInfo(pair->Left, TSide::Left);
  if (pair->Right && pair->Right->Parent) ReadAdjustedInfo(pair->Right, TSide::Right);
  if (!pair->Left) pair->Status = TPairStatus::RightOnly;
  else if (!pair->Right) pair->Status = TPairStatus::LeftOnly;
  else pair->Status = Differs(pair->Left, pair->Right) ? TPairStatus::Mismatch : TPairStatus::Match;
  if (!IsVisible(pair) && pair->DisplayIndex >= 0) {
    int row = pair->DisplayIndex;
    Display.Erase(row, 1);
    pair->DisplayIndex = -1;
    Renumber(row);
  }
  Display.InvalidateRow(pair->DisplayIndex);
}

// Destroys the pair, so the caller must not use the pointer afterwards. Its rows go first, while
// LastRow can still follow the children to the end of the open subtree. The root has no parent and
// is not removed.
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

}  // namespace qv
