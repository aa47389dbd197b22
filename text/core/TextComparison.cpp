// The alignment: the recursive search for runs of matching lines, each gap
// aligned again with half the requirement, and the shortcuts for texts and
// stretches of the same bytes. The lines and their signatures are prepared in
// TextPrepare.cpp, the runs found in RunSearch.cpp and the rows kept and
// added in TextRows.cpp.
#include "text/core/TextComparison.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "text/core/RunSearchParts.h"
#include "text/core/SameBytes.h"

namespace qv {

namespace {

// Restores the requirement of the enclosing alignment level on every way out.
class RequirementScope {
 public:
  RequirementScope(int32_t& slot, int32_t value) : slot_(slot), saved_(slot) { slot_ = value; }
  ~RequirementScope() { slot_ = saved_; }

 private:
  int32_t& slot_;
  int32_t saved_;
};

constexpr int kMaxLevels = 32;  // requirement 255 halves to 0 in 9 steps

// Rules under which equal signatures are needed for a pair to match: the
// whole line compared, no comment or literal syntax.
bool SignaturesApply(const TRulesObject& rules) {
  constexpr uint32_t kSyntax = TRulesObject::kLiteralsInQuotes | TRulesObject::kLiteralsInDblQuotes |
                               TRulesObject::kSlashStarComments | TRulesObject::kParenStarComments |
                               TRulesObject::kCurlyBraceComments | TRulesObject::kTokenComments |
                               TRulesObject::kFortranComments;
  const uint32_t start = std::max<uint32_t>(rules.StartCol(), 1);
  return (rules.MinorMask & kSyntax) == 0 && rules.StopCol() < start;
}

}  // namespace

TTextComparison::TTextComparison()
    : runKinds_(kMaxLevels),
      leftKeys_(std::make_unique<SideKeys>()),
      rightKeys_(std::make_unique<SideKeys>()),
      index_(std::make_unique<RunIndex>()),
      bound_(std::make_unique<WeightBound>()) {
  leftCache_.Rules = &Rules;
  rightCache_.Rules = &Rules;
  leftCache_.UsePool(&pool_);
  rightCache_.UsePool(&pool_);
  leftLines_.UsePool(&pool_);
  rightLines_.UsePool(&pool_);
  rows_.UsePool(&pool_);
}

TTextComparison::~TTextComparison() = default;

TLineKind TTextComparison::CompareLines(const char* left, const char* right, int32_t& weight) {
  return CompareLineTexts(Rules, left, right, weight, leftCache_.Term1(), rightCache_.Term1());
}

bool TTextComparison::IsHotMatch(const char*, const char*) { return false; }

int TTextComparison::Compare() {
  rows_.Clear();
  // Texts of the same bytes are read once from start to end and never
  // searched: one chunk in memory a side is enough.
  const bool sameBytes =
      !bytesDiffer_ && SameBytesApply() && CompareStreamBytes(*LeftStream(), *RightStream()).Same;
  bytesDiffer_ = false;
  const int leftKept = leftCache_.CachedChunks(), rightKept = rightCache_.CachedChunks();
  if (sameBytes) {
    leftCache_.SetCachedChunks(1);
    rightCache_.SetCachedChunks(1);
  }
  try {
    leftCount_ = IndexLines(leftLines_);
    rightCount_ = IndexLines(rightLines_);
  } catch (...) {
    leftCache_.SetCachedChunks(leftKept);
    rightCache_.SetCachedChunks(rightKept);
    throw;
  }
  leftCache_.SetCachedChunks(leftKept);
  rightCache_.SetCachedChunks(rightKept);
  const int32_t most = std::max(leftCount_, rightCount_);
  rows_.Expect(MaxRows > 0 ? std::min(most, MaxRows) : most);
  if (sameBytes && SameLines()) PairSameTexts();
  else Synchronize(0, leftCount_ - 1, 0, rightCount_ - 1);
  return aborted_ ? -1 : 0;
}

bool TTextComparison::SameBytesApply() const {
  return BaseLineMatching && HotMatchByLeftLine && !oneSided_;
}

// Both sides the same bytes, split by the same terminators: line i is line i.
// Every line matches itself, and a run from (x, y) adds the same weights as
// the one from (x, x), tried before it, for as long as it lasts; so the first
// run found at any level lies on the diagonal and every gap has the same
// lines on both sides, and the search would pair the lines straight.
bool TTextComparison::SameLines() const {
  const TStreamCache &l = leftCache_, &r = rightCache_;
  return leftCount_ == rightCount_ && l.Term1() == r.Term1() && l.Term2() == r.Term2() &&
         l.Flexible() == r.Flexible();
}

void TTextComparison::PairSameTexts() {
  progressTick_ = 0;
  aborted_ = false;
  limitShown_ = false;
  const int32_t required = static_cast<int32_t>(Rules.InitialMatch());
  RequirementScope scope(curRequirement_, required);
  curLeft_ = curRight_ = 0;
  // Progress ticks as the search would give them on its way to the run at
  // the top: one for the gap, one for its first candidate.
  if (required > 0 && leftCount_ > 1) {
    Progress();
    Progress();
  }
  AddMatchRows(0, 0, leftCount_);
}

int32_t TTextComparison::SameSpans(int32_t a, int32_t b, int32_t l1, int32_t r1) {
  int32_t n = 0;
  // Spans grow while they hold and shrink when one does not.
  for (int32_t span = kSpanLines; span >= kSpanLines;) {
    if (a + n + span > l1 || b + n + span > r1) {
      span /= 2;
      continue;
    }
    // The chunks holding the first lines become the ones in hand.
    LeftLineText(a + n);
    RightLineText(b + n);
    const int32_t l0 = leftLines_.Handle(a + n), lEnd = leftLines_.Handle(a + n + span);
    const int32_t r0 = rightLines_.Handle(b + n), rEnd = rightLines_.Handle(b + n + span);
    const char* l = leftCache_.SpanPtr(l0, lEnd);
    const char* r = rightCache_.SpanPtr(r0, rEnd);
    if (l && r && lEnd - l0 == rEnd - r0 && std::memcmp(l, r, static_cast<size_t>(lEnd - l0)) == 0) {
      n += span;
      span = std::min(span * 2, kMostSpanLines);
    } else {
      span /= 2;
    }
  }
  return n;
}

int TTextComparison::Relink(int32_t leftRow, int32_t rightRow) {
  const int32_t c = rows_.Get(leftRow).LeftLine;
  const int32_t d = rows_.Get(rightRow).RightLine;
  // Only a row with a left line can be linked to a row with a right line.
  if (c < 0 || d < 0) return aborted_ ? -1 : 0;

  // The rows between the two lose the line of the side that moves down.
  const bool leftMoves = leftRow < rightRow;
  const int32_t first = std::min(leftRow, rightRow);
  for (int32_t r = first; r < std::max(leftRow, rightRow); ++r) {
    TLineRow row = rows_.Get(r);
    (leftMoves ? row.LeftLine : row.RightLine) = -1;
    row.Kind = leftMoves ? lkRightOnly : lkLeftOnly;
    rows_.Put(r, row);
  }
  const int32_t hi = std::max(leftRow, rightRow);
  int32_t kept = first;
  for (int32_t r = first; r < hi; ++r) {
    const TLineRow row = rows_.Get(r);
    if (row.LeftLine >= 0 || row.RightLine >= 0) rows_.Put(kept++, row);
  }
  rows_.SetCount(kept);

  Synchronize(c, leftCount_ - 1, d, rightCount_ - 1);
  return aborted_ ? -1 : 0;
}

void TTextComparison::Synchronize(int32_t l0, int32_t l1, int32_t r0, int32_t r1) {
  const bool seeded = l0 > 0 || r0 > 0;
  progressTick_ = 0;
  aborted_ = false;
  limitShown_ = false;
  const int32_t required = oneSided_ ? 0 : static_cast<int32_t>(Rules.InitialMatch());
  useSignatures_ = BaseLineMatching && SignaturesApply(Rules);
  // A derived class may answer IsHotMatch.
  plainWeights_ = Rules.Weights.empty() && typeid(*this) == typeid(TTextComparison);
  bound_->ready = false;
  SyncRange(l0, l1, r0, r1, required, seeded, 0);
}

void TTextComparison::SyncRange(int32_t l0, int32_t l1, int32_t r0, int32_t r1, int32_t required,
                                bool seeded, int depth) {
  if (aborted_ || (l0 > l1 && r0 > r1)) return;
  RequirementScope scope(curRequirement_, required);
  if (required == 0 || l0 > l1 || r0 > r1 || (l0 == l1 && r0 == r1) || depth + 1 >= kMaxLevels) {
    PairStraight(l0, l1, r0, r1);
    return;
  }
  const int32_t sub = Rules.SuppressRecursion() ? 0 : required / 2;
  int32_t gi = l0, gj = r0;
  for (;;) {
    curLeft_ = gi;
    curRight_ = gj;
    Progress();
    int32_t mi, mj;
    bool found;
    std::vector<uint8_t>& kinds = runKinds_[depth];
    if (seeded) {
      kinds.assign(1, CompareAt(gi, gj));
      mi = gi;
      mj = gj;
      seeded = false;
      found = true;
    } else {
      found = FindRun(gi, gj, l1, r1, required, kinds, mi, mj);
    }
    if (!found) {
      SyncRange(gi, l1, gj, r1, sub, false, depth + 1);
      return;
    }
    SyncRange(gi, mi - 1, gj, mj - 1, sub, false, depth + 1);

    int32_t a = mi, b = mj;
    // The gap's alignment used deeper levels only, so this level's kinds are intact.
    for (uint8_t kind : runKinds_[depth]) {
      if (aborted_) break;
      AddRow(a++, b++, static_cast<TLineKind>(kind));
    }
    // Identical texts always match under the base comparison: a stretch of
    // them is counted first and its rows added at once.
    const bool sameMatch = BaseLineMatching && leftCache_.Term1() == rightCache_.Term1();
    const bool spans = sameMatch && leftCache_.SplitsLike(rightCache_);
    while (!aborted_ && a <= l1 && b <= r1) {
      const char* left = LeftLineText(a);
      const char* right = RightLineText(b);
      if (sameMatch) {
        int32_t n = 0;
        try {
          if (spans && (n = SameSpans(a, b, l1, r1)) > 0) {
            left = LeftLineText(a + n);
            right = RightLineText(b + n);
          }
          // Line by line past the spans, a few at a time so that a stretch
          // going on past a chunk's end is tried by spans again.
          const int32_t most = n + 2 * kSpanLines;
          while (left && right && std::strcmp(left, right) == 0) {
            ++n;
            if (a + n > l1 || b + n > r1 || (spans && n >= most)) break;
            left = LeftLineText(a + n);
            right = RightLineText(b + n);
          }
        } catch (...) {
          // A line that cannot be read ends the alignment after the rows before it.
          AddMatchRows(a, b, n);
          throw;
        }
        if (n > 0) {
          AddMatchRows(a, b, n);
          a += n;
          b += n;
          continue;
        }
      }
      int32_t weight;
      const TLineKind kind = CompareLines(left, right, weight);
      if (kind != lkMatch && kind != lkSimilar) break;
      AddRow(a++, b++, kind);
    }
    if (aborted_) return;
    gi = a;
    gj = b;
    if (gi > l1 && gj > r1) return;
  }
}

TLineKind TTextComparison::CompareAt(int32_t a, int32_t b) {
  const char* left = LeftLineText(a);
  const char* right = RightLineText(b);
  int32_t weight;
  return CompareLines(left, right, weight);
}

}  // namespace qv
