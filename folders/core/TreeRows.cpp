// The display rows of a folder comparison: the list the window shows, which
// pairs get a row under the display filter, and the rows kept in step with
// the tree of pairs as folders open, close and are read again.
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "platform/FileSystem.h"

namespace qv {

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

std::optional<TDisplayFilter> DisplayFilterOf(int stored) {
  if (stored < 0 || stored > 7) return std::nullopt;
  return static_cast<TDisplayFilter>(stored);
}

void TTreeCompare::SetDisplayFilter(TDisplayFilter filter) {
  // Matching, mismatched, pairs, orphans, left older, left newer.
  static const bool kTable[8][6] = {
      {1, 1, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0},
      {0, 1, 1, 0, 0, 0}, {1, 1, 0, 1, 0, 0}, {0, 1, 1, 0, 1, 0}, {0, 1, 1, 0, 0, 1},
  };
  const auto f = static_cast<size_t>(filter);
  const bool* t = kTable[f < 8 ? f : 0];
  ShowMatching = t[0];
  ShowMismatched = t[1];
  ShowPairs = t[2];
  ShowOrphans = t[3];
  OnlyLeftOlder = t[4];
  OnlyLeftNewer = t[5];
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

int TTreeCompare::ComparePairTimes(const TEntry* a, const TEntry* b) const {
  if (!TimesComparable(a, b)) return 0;
  const auto [at, bt] = ComparableTimes(a, b);
  return CompareTimes(at, bt);
}

bool TTreeCompare::IsVisible(const TEntryCompare* p) const {
  if (HiddenWithoutRows && HiddenWithoutRow(p)) return false;
  if (p->IsFolderPair()) return true;
  if (p->Status == TPairStatus::LeftOnly || p->Status == TPairStatus::RightOnly) {
    if (!ShowOrphans) return false;
  } else {
    if (!ShowPairs) return false;
    if (p->Status == TPairStatus::Mismatch) {
      if (OnlyLeftOlder) {
        if (ComparePairTimes(p->Left, p->Right) >= 0) return false;
      } else if (OnlyLeftNewer) {
        if (ComparePairTimes(p->Left, p->Right) <= 0) return false;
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
