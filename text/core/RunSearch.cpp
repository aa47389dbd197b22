// The search for the next run of matching lines: the plain walk over the
// pairs near a gap's start, and the indexed one that visits only the pairs
// whose window of signatures can start a run.
#include <algorithm>
#include <bit>
#include <cstring>

#include "text/core/RunSearchParts.h"
#include "text/core/TextComparison.h"

namespace qv {

bool TTextComparison::FindRun(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                              std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj) {
  // With one side's range used up no pair can start a run.
  if (gi > l1 || gj > r1) return false;
  if (RunSearch == TRunSearch::Reference)
    return FindRunReference(gi, gj, l1, r1, required, kinds, mi, mj);
  if (!plainWeights_) bound_->broken.clear();
  if (useSignatures_) return FindRunIndexed(gi, gj, l1, r1, required, kinds, mi, mj);
  return FindRunScan(gi, gj, l1, r1, required, kinds, mi, mj);
}

bool TTextComparison::FindRunReference(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                                       std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj) {
  if (useSignatures_) return FindRunBySignature(gi, gj, l1, r1, required, kinds, mi, mj);
  return WalkPairs(&TTextComparison::MatchRun, gi, gj, l1, r1, required, kinds, mi, mj);
}

bool TTextComparison::FindRunScan(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                                  std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj) {
  return WalkPairs(&TTextComparison::MatchRunBounded, gi, gj, l1, r1, required, kinds, mi, mj);
}

bool TTextComparison::WalkPairs(TRunTest match, int32_t gi, int32_t gj, int32_t l1, int32_t r1,
                                int32_t required, std::vector<uint8_t>& kinds, int32_t& mi,
                                int32_t& mj) {
  const int32_t tol = static_cast<int32_t>(Rules.SkewTolerance());
  int32_t a = gi, b = gj, k = 0;
  do {
    if (b - k >= gj) {
      curLeft_ = a;
      curRight_ = b - k;
      Progress();
      if ((this->*match)(a, b - k, l1, r1, required, kinds)) {
        mi = a;
        mj = b - k;
        return true;
      }
    }
    if (k > 0 && a - k >= gi) {
      curLeft_ = a - k;
      curRight_ = b;
      Progress();
      if ((this->*match)(a - k, b, l1, r1, required, kinds)) {
        mi = a - k;
        mj = b;
        return true;
      }
    }
    ++k;
    if (k > tol || (a - k < gi && b - k < gj)) {
      k = 0;
      if (a <= l1) ++a;
      if (b <= r1) ++b;
    }
  } while ((a <= l1 || b <= r1) && !aborted_);
  return false;
}

// FindRun for rules under which signatures decide: the same pairs in the
// same order, with a pair whose signatures differ rejected without being
// compared.
bool TTextComparison::FindRunBySignature(int32_t gi, int32_t gj, int32_t l1, int32_t r1,
                                         int32_t required, std::vector<uint8_t>& kinds, int32_t& mi,
                                         int32_t& mj) {
  const int32_t tol = static_cast<int32_t>(Rules.SkewTolerance());
  int32_t a = gi, b = gj;
  int32_t triedL = curLeft_, triedR = curRight_;
  auto tick = [&](int32_t x, int32_t y) {
    triedL = x;
    triedR = y;
    if (++progressTick_ >= ProgressInterval) {
      curLeft_ = x;
      curRight_ = y;
      progressTick_ = 0;
      ReportProgress();
    }
  };
  auto found = [&](int32_t x, int32_t y) {
    curLeft_ = mi = x;
    curRight_ = mj = y;
    return true;
  };
  for (;;) {
    // Every line from the gap start to the frontier has its signature.
    const uint32_t sa = a <= l1 ? LeftSignature(a) : 0;
    const uint32_t sb = b <= r1 ? RightSignature(b) : 0;
    const int32_t kmax = std::min(tol, std::max(a - gi, b - gj));
    for (int32_t k = 0; k <= kmax; ++k) {
      if (b - k >= gj) {
        tick(a, b - k);
        if (sa && b - k <= r1 && rightSig_[b - k] == sa && MatchRun(a, b - k, l1, r1, required, kinds))
          return found(a, b - k);
      }
      if (k > 0 && a - k >= gi) {
        tick(a - k, b);
        if (sb && a - k <= l1 && leftSig_[a - k] == sb && MatchRun(a - k, b, l1, r1, required, kinds))
          return found(a - k, b);
      }
      if (aborted_) break;
    }
    if (a <= l1) ++a;
    if (b <= r1) ++b;
    if (aborted_ || (a > l1 && b > r1)) break;
  }
  curLeft_ = triedL;
  curRight_ = triedR;
  return false;
}

// The candidates of one frontier step, in the order FindRun tries them: by
// skew k from 0, the left line at the frontier before the right one. `below`
// and `beside` are how many skews each kind has (k from 0 to below, and from
// 1 to beside).
namespace {
struct StepOrder {
  int32_t a, b, below, beside;
  int32_t Count() const { return 1 + below + beside; }
  int32_t Both() const { return std::min(below, beside); }
  int32_t Ordinal(int32_t k, bool leftAtFrontier) const {
    if (k == 0) return 0;
    const int32_t before = std::min(k, below + 1) + std::clamp(k - 1, 0, beside);
    return before + (!leftAtFrontier && k <= below ? 1 : 0);
  }
  // Skew and kind of the candidate at `ord`.
  void At(int32_t ord, int32_t& k, bool& leftAtFrontier) const {
    const int32_t c = Both();
    if (ord == 0) {
      k = 0;
      leftAtFrontier = true;
    } else if (ord <= 2 * c) {
      k = (ord + 1) / 2;
      leftAtFrontier = ord % 2 == 1;
    } else {
      k = c + (ord - 2 * c);
      leftAtFrontier = below > c;
    }
  }
  int32_t LastOfSkew(int32_t k) const {
    const int32_t c = Both();
    return k == 0 ? 0 : k <= c ? 2 * k : 2 * c + (k - c);
  }
  void Pair(int32_t ord, int32_t& x, int32_t& y) const {
    int32_t k;
    bool leftAtFrontier;
    At(ord, k, leftAtFrontier);
    x = leftAtFrontier ? a : a - k;
    y = leftAtFrontier ? b - k : b;
  }
};
}  // namespace

bool TTextComparison::FindRunIndexed(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                                     std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj) {
  const int32_t tol = static_cast<int32_t>(std::min<uint32_t>(Rules.SkewTolerance(), INT32_MAX));
  RunIndex& ix = *index_;
  auto begin = [&] {
    ix.Begin(gi, gj, l1, r1);
    // Where no pair weighs more than 2 a run needs its first lines'
    // signatures to agree; otherwise only its first line's.
    ix.fixed = !plainWeights_ || required > kMaxWindow / 2;
    ix.width = plainWeights_ && ix.fixed ? std::min<int32_t>(required, kMaxWindow) : 1;
    ix.target = 2 * required;
  };

  auto insert = [&](bool left, int32_t p) {
    std::vector<int32_t>& prev = left ? ix.prevL : ix.prevR;
    prev.push_back(-1);
    (left ? ix.keyL : ix.keyR).push_back(0);
    (left ? ix.hasL : ix.hasR).push_back(0);
    uint64_t key;
    int got = KeyOf(left, p, left ? l1 : r1, key);
    if (got < 0) {
      // A line of blanks: windows of the fewest lines no longer pair up
      // alike, so every line is keyed again by fixed windows.
      ix.fixed = true;
      ix.width = std::min<int32_t>(required, kMaxWindow);
      ix.Unlink();
      for (int side = 0; side < 2; ++side) {
        const bool l = side == 0;
        const int32_t base = l ? ix.baseL : ix.baseR;
        const int32_t n = static_cast<int32_t>((l ? ix.prevL : ix.prevR).size());
        for (int32_t q = base; q < base + n; ++q) {
          if (l == left && q == p) continue;
          uint64_t k2;
          if (KeyOf(l, q, l ? l1 : r1, k2) > 0) ix.Link(l, q, k2);
        }
      }
      got = KeyOf(left, p, left ? l1 : r1, key);
    }
    if (got > 0) ix.Link(left, p, key);
  };

  const bool ticking = static_cast<bool>(OnProgress);
  const int32_t interval = std::max(ProgressInterval, 1);
  // Ticks the candidates of `step` from `ticked` up to `upto` as the plain
  // search would; after an abort only the rest of that skew is tried, so
  // `last` shrinks to its end.
  auto tickThrough = [&](const StepOrder& step, int32_t& ticked, int32_t& last, int32_t upto) {
    while (ticked <= upto && ticked <= last) {
      const int32_t event = ticked + std::max(0, interval - 1 - progressTick_);
      const int32_t stop = std::min(upto, last);
      if (event > stop) {
        progressTick_ += stop - ticked + 1;
        ticked = stop + 1;
        return;
      }
      progressTick_ = 0;
      ticked = event + 1;
      step.Pair(event, curLeft_, curRight_);
      ReportProgress();
      if (aborted_) {
        int32_t k;
        bool leftAtFrontier;
        step.At(event, k, leftAtFrontier);
        last = std::min(last, step.LastOfSkew(k));
      }
    }
  };
  constexpr int32_t kDirectSteps = 6, kLoneSteps = 64;
  int32_t steps = 0;
  int32_t triedL = curLeft_, triedR = curRight_;
  int32_t a = gi, b = gj;
  for (;;) {
    // Most searches end within a few steps, where trying each pair costs
    // less than indexing the lines.
    const bool direct = steps++ < kDirectSteps;
    if (steps == kDirectSteps + 1) begin();
    if (!direct) {
      // A search that goes this far may go much further: it pays to know
      // which lines can pair at all.
      if (!loneKnown_ && steps > kLoneSteps) KnowLoneLines();
      // The lines the direct steps passed join the index first.
      while (ix.baseL + static_cast<int32_t>(ix.prevL.size()) < std::min(a, l1 + 1))
        insert(true, ix.baseL + static_cast<int32_t>(ix.prevL.size()));
      while (ix.baseR + static_cast<int32_t>(ix.prevR.size()) < std::min(b, r1 + 1))
        insert(false, ix.baseR + static_cast<int32_t>(ix.prevR.size()));
      if (loneKnown_) {
        // A step whose frontier lines start no window free of lone lines
        // long enough for a run has no pair worth trying: only its ticks.
        const int32_t need = ix.fixed ? ix.width : ix.target / 2;
        auto quiet = [need](const std::vector<int32_t>& next, int32_t p, int32_t last) {
          return p > last || next[static_cast<size_t>(p)] - p < need;
        };
        bool skipped = false;
        while (quiet(leftNextLone_, a, l1) && quiet(rightNextLone_, b, r1)) {
          skipped = true;
          const int32_t kq = std::min(tol, std::max(a - gi, b - gj));
          const StepOrder quietStep{a, b, std::min(kq, b - gj), std::min(kq, a - gi)};
          const int32_t count = quietStep.Count();
          if (ticking) {
            int32_t ticked = 0, lastQ = count - 1;
            tickThrough(quietStep, ticked, lastQ, lastQ);
            if (aborted_) {
              quietStep.Pair(lastQ, triedL, triedR);
              curLeft_ = triedL;
              curRight_ = triedR;
              return false;
            }
          }
          if (a <= l1) ++a;
          if (b <= r1) ++b;
          if (a > l1 && b > r1) {
            quietStep.Pair(count - 1, curLeft_, curRight_);
            return false;
          }
        }
        if (skipped) {
          // The lines passed over are in the index without a key.
          const auto upTo = [](int32_t frontier, int32_t last, int32_t base) {
            return static_cast<size_t>(std::min(frontier - 1, last) + 1 - base);
          };
          const size_t nl = upTo(a, l1, ix.baseL), nr = upTo(b, r1, ix.baseR);
          if (nl > ix.prevL.size()) {
            ix.prevL.resize(nl, -1);
            ix.keyL.resize(nl, 0);
            ix.hasL.resize(nl, 0);
          }
          if (nr > ix.prevR.size()) {
            ix.prevR.resize(nr, -1);
            ix.keyR.resize(nr, 0);
            ix.hasR.resize(nr, 0);
          }
        }
      }
      ix.liveL = a - tol;
      ix.liveR = b - tol;
      while (ix.baseL + static_cast<int32_t>(ix.prevL.size()) <= std::min(a, l1))
        insert(true, ix.baseL + static_cast<int32_t>(ix.prevL.size()));
      while (ix.baseR + static_cast<int32_t>(ix.prevR.size()) <= std::min(b, r1))
        insert(false, ix.baseR + static_cast<int32_t>(ix.prevR.size()));
    }
    const int32_t kmax = std::min(tol, std::max(a - gi, b - gj));
    const StepOrder step{a, b, std::min(kmax, b - gj), std::min(kmax, a - gi)};
    int32_t last = step.Count() - 1;  // the step's last candidate tried
    int32_t ticked = 0;
    auto tick = [&](int32_t upto) { tickThrough(step, ticked, last, upto); };

    if (direct) {
      for (int32_t ord = 0; ord <= last; ++ord) {
        if (ticking) tick(ord);
        if (ord > last) break;
        int32_t cx, cy;
        step.Pair(ord, cx, cy);
        if (cx <= l1 && cy <= r1 && LeftSignature(cx) == RightSignature(cy) &&
            MatchRunBounded(cx, cy, l1, r1, required, kinds)) {
          curLeft_ = mi = cx;
          curRight_ = mj = cy;
          return true;
        }
      }
      step.Pair(last, triedL, triedR);
      if (aborted_) break;
      if (a <= l1) ++a;
      if (b <= r1) ++b;
      if (a > l1 && b > r1) break;
      continue;
    }

    // The right lines the left frontier line can start a run with, and the
    // left lines for the right frontier line, each newest (smallest skew)
    // first.
    const int32_t lowY = std::max(gj, b - kmax), lowX = std::max(gi, a - kmax);
    int32_t y = -1, x = -1;
    if (a <= l1 && ix.hasL[a - ix.baseL]) {
      const RunIndex::Slot* s = ix.Lookup(ix.keyL[a - ix.baseL]);
      if (s) y = s->right;
    }
    if (y < lowY) y = -1;
    if (b <= r1 && ix.hasR[b - ix.baseR]) {
      const RunIndex::Slot* s = ix.Lookup(ix.keyR[b - ix.baseR]);
      if (s) x = s->left;
      if (x == a) x = ix.prevL[a - ix.baseL];
    }
    if (x < lowX) x = -1;
    while (y >= 0 || x >= 0) {
      const bool leftAtFrontier = y >= 0 && (x < 0 || b - y <= a - x);
      const int32_t ord = step.Ordinal(leftAtFrontier ? b - y : a - x, leftAtFrontier);
      if (ticking) tick(ord);
      if (ord > last) break;
      const int32_t cx = leftAtFrontier ? a : x, cy = leftAtFrontier ? y : b;
      if (MatchRunBounded(cx, cy, l1, r1, required, kinds)) {
        curLeft_ = mi = cx;
        curRight_ = mj = cy;
        return true;
      }
      if (leftAtFrontier) {
        y = ix.prevR[y - ix.baseR];
        if (y < lowY) y = -1;
      } else {
        x = ix.prevL[x - ix.baseL];
        if (x < lowX) x = -1;
      }
    }
    if (ticking) tick(last);
    step.Pair(last, triedL, triedR);
    if (aborted_) break;
    if (a <= l1) ++a;
    if (b <= r1) ++b;
    if (a > l1 && b > r1) break;
  }
  curLeft_ = triedL;
  curRight_ = triedR;
  return false;
}

bool TTextComparison::MatchRun(int32_t a, int32_t b, int32_t l1, int32_t r1, int32_t required,
                               std::vector<uint8_t>& kinds) {
  if (a > l1 || b > r1) {
    runStop_ = a;
    return false;
  }
  const int64_t target = 2 * static_cast<int64_t>(required);
  int64_t total = 0;
  kinds.clear();
  for (;;) {
    runStop_ = a;
    if (!MaySimilar(a, b)) return false;
    const char* left = LeftLineText(a);
    const char* right = RightLineText(b);
    if (!left || !right) return false;
    int32_t weight;
    const TLineKind kind = CompareLines(left, right, weight);
    if (kind != lkMatch && kind != lkSimilar) return false;
    kinds.push_back(kind);
    if (IsHotMatch(left, right)) {
      weight = 20;
    } else {
      for (const TLineWeight& w : Rules.Weights) {
        if (!w.Match.empty() && std::strstr(left, w.Match.c_str())) {
          weight = w.Weight;
          break;
        }
      }
    }
    total += weight;
    if (total >= target) return true;
    ++a;
    ++b;
    if (a > l1 || b > r1) {
      runStop_ = a;
      return false;
    }
  }
}

bool TTextComparison::MatchRunBounded(int32_t a, int32_t b, int32_t l1, int32_t r1, int32_t required,
                                      std::vector<uint8_t>& kinds) {
  if (plainWeights_) return MatchRun(a, b, l1, r1, required, kinds);
  if (a > l1 || b > r1) return false;
  if (!bound_->ready) PrepareBound();
  WeightBound& wb = *bound_;
  // The run can take at most `cap` pairs, fewer when a walk along the same
  // diagonal already met the pair that breaks it.
  const int64_t target = 2 * static_cast<int64_t>(required);
  const size_t from = static_cast<size_t>(a);
  if (wb.after[from + 1] - wb.sums[from] < target) return false;
  int32_t cap = std::min(l1 - a, r1 - b) + 1;
  const int32_t diagonal = b - a;
  if (!wb.broken.empty()) {
    const auto it = wb.broken.find(diagonal);
    if (it != wb.broken.end() && a >= it->second.from && a < it->second.end)
      cap = std::min(cap, it->second.end - a);
  }
  if (wb.Max(from + 1, from + static_cast<size_t>(cap)) - wb.sums[from] < target) return false;
  if (MatchRun(a, b, l1, r1, required, kinds)) return true;
  // Long walks are what a later start on this diagonal must not repeat.
  if (runStop_ - a > 8) wb.broken[diagonal] = WeightBound::Broken{a, runStop_};
  return false;
}

void TTextComparison::PrepareBound() {
  WeightBound& wb = *bound_;
  const bool hot = typeid(*this) != typeid(TTextComparison);
  wb.sums.assign(static_cast<size_t>(leftCount_) + 1, 0);
  for (int32_t i = 0; i < leftCount_; ++i) {
    const char* text = LeftLineText(i);
    int64_t w = text && *text ? 2 : 1;
    for (const TLineWeight& item : Rules.Weights) {
      if (text && !item.Match.empty() && std::strstr(text, item.Match.c_str())) {
        w = item.Weight;
        break;
      }
    }
    if (hot) w = std::max<int64_t>(w, 20);
    wb.sums[static_cast<size_t>(i) + 1] = wb.sums[static_cast<size_t>(i)] + w;
  }
  wb.Build();
  wb.ready = true;
}

void TTextComparison::KnowLoneLines() {
  loneKnown_ = true;
  // Open addressing over the signatures of one side (never 0).
  auto mark = [](const uint32_t* sigA, int32_t countA, const uint32_t* sigB, int32_t countB,
                 std::vector<int32_t>& loneB) {
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(countA) + 2) size *= 2;
    std::vector<uint32_t> set(size, 0);
    for (int32_t i = 0; i < countA; ++i) {
      const uint32_t sig = sigA[i];
      size_t h = (sig * 0x9E3779B1u) & (size - 1);
      while (set[h] && set[h] != sig) h = (h + 1) & (size - 1);
      set[h] = sig;
    }
    loneB.assign(static_cast<size_t>(countB) + 1, 0);
    for (int32_t i = 0; i < countB; ++i) {
      const uint32_t sig = sigB[i];
      size_t h = (sig * 0x9E3779B1u) & (size - 1);
      while (set[h] && set[h] != sig) h = (h + 1) & (size - 1);
      loneB[static_cast<size_t>(i) + 1] = loneB[static_cast<size_t>(i)] + (set[h] != sig);
    }
  };
  const uint32_t* left = AllSignatures(true);
  const uint32_t* right = AllSignatures(false);
  mark(right, rightCount_, left, leftCount_, leftLone_);
  mark(left, leftCount_, right, rightCount_, rightLone_);
  auto next = [](const std::vector<int32_t>& lone, std::vector<int32_t>& out) {
    const size_t n = lone.size() - 1;
    out.resize(n + 1);
    out[n] = static_cast<int32_t>(n);
    for (size_t i = n; i-- > 0;) out[i] = lone[i + 1] != lone[i] ? static_cast<int32_t>(i) : out[i + 1];
  };
  next(leftLone_, leftNextLone_);
  next(rightLone_, rightNextLone_);
}

void TTextComparison::KnowKeys(bool left, int32_t from, int32_t end) {
  SideKeys& k = left ? *leftKeys_ : *rightKeys_;
  // A jump back or ahead starts a new stretch: lines the search skipped
  // need no signature.
  if (from < k.start || from > k.End()) k.Restart(from);
  if (end > k.End()) k.Room(left ? leftCount_ : rightCount_);
  for (int32_t i = k.End(); i < end; ++i) {
    const uint32_t sig = left ? LeftSignature(i) : RightSignature(i);
    const uint8_t cls = (left ? leftClass_ : rightClass_)[static_cast<size_t>(i)];
    k.hash.push_back(k.hash.back() * kKeyBase + sig);
    k.empties.push_back(k.empties.back() + (cls == kLineEmpty));
    k.blanks.push_back(k.blanks.back() + (cls == kLineBlank));
  }
}

int TTextComparison::KeyOf(bool left, int32_t p, int32_t last, uint64_t& key) {
  const RunIndex& ix = *index_;
  const SideKeys& k = left ? *leftKeys_ : *rightKeys_;
  const std::vector<int32_t>& lone = left ? leftLone_ : rightLone_;
  // A window holding a line no line of the other side can match starts no run.
  auto loneIn = [&](int32_t from, int32_t n) { return loneKnown_ && lone[from + n] != lone[from]; };
  if (loneIn(p, 1)) return 0;
  if (ix.fixed) {
    const int32_t n = ix.width;
    if (p + n - 1 > last || loneIn(p, n)) return 0;
    KnowKeys(left, p, p + n);
    key = k.Window(p, n);
    return 1;
  }
  // Every pair weighs 1 or 2, and 1 only beside an empty line: a run from p
  // takes at least the fewest lines whose weights so bounded reach the
  // target. That holds for both sides alike unless a line of blanks may
  // meet an empty one.
  const int32_t target = ix.target;
  const int32_t end = std::min(p + target, last + 1);
  KnowKeys(left, p, end);
  if (k.Blanks(p, end - p) > 0) return -1;
  for (int32_t n = target / 2;; ++n) {
    if (p + n > end) return 0;
    if (2 * n - k.Empties(p, n) >= target) {
      if (loneIn(p, n)) return 0;
      key = k.Window(p, n);
      return 1;
    }
  }
}

bool TTextComparison::MaySimilar(int32_t a, int32_t b) {
  if (!useSignatures_) return true;
  return LeftSignature(a) == RightSignature(b);
}

}  // namespace qv
