#include "text/core/TextComparison.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/core/Prompt.h"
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

// `nul` is the byte that stands for NUL in this side's texts: it hashes as
// NUL does on the other side.
// `cls` receives the line's class (kLineText, kLineEmpty, kLineBlank).
// A random word per byte value, the same for a letter in either case and 0
// for the blanks; whether the byte counts as kept.
struct SignatureTables {
  uint64_t word[256];
  uint8_t kept[256];
  SignatureTables() {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 256; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word[i] = x | 1;
      kept[i] = 1;
    }
    for (int i = 'a'; i <= 'z'; ++i) word[i] = word[i - 32];
    for (const int blank : {' ', '\t'}) {
      word[blank] = 0;
      kept[blank] = 0;
    }
  }
};

// The sum of each kept byte's word turned by its place among the kept bytes:
// no branch per byte, and no step waits on a multiply.
uint32_t LineSignature(const char* text, char nul, uint8_t& cls) {
  static const SignatureTables t;
  const auto n = static_cast<unsigned char>(nul);
  uint64_t h = 0, at = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const unsigned c = *p == n ? 0u : *p;
    const uint64_t w = t.word[c];
    h += (w << (at & 63)) | (w >> ((64 - at) & 63));
    at += t.kept[c];
  }
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
  h = (h ^ at << 48) * kMix;
  h ^= h >> 32;
  h *= kMix;
  cls = at ? kLineText : *text ? kLineBlank : kLineEmpty;
  return static_cast<uint32_t>(h >> 32) | 0x80000000u;
}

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

// About how much memory a comparison touches for a text: its bytes, held in
// chunk buffers, and per line a start, a handle and a signature, for as many
// lines as the text's first bytes make likely (a text of empty lines needs
// thirteen times its size). Rows are left out: those of long matching
// stretches take none.
uint64_t MemoryNeed(TStream& s) {
  const int64_t size = KnownSize(s);
  if (size <= 0) return 0;
  char sample[4096];
  size_t got = 0;
  try {
    s.Seek(0);
    got = s.Read(sample, std::min<size_t>(sizeof sample, static_cast<size_t>(size)));
  } catch (const EStreamError&) {
    // Reported with the file's name when the text is read.
  }
  if (got == 0) return static_cast<uint64_t>(size);
  constexpr uint64_t kLineBytes = 4 + 4 + 4;
  const uint64_t lines = static_cast<uint64_t>(size) * LineEnds(sample, got) / got;
  return static_cast<uint64_t>(size) + lines * kLineBytes;
}

}  // namespace

void TLineControl::Clear() {
  blocks_.clear();
  arena_.Reset();
  count_ = 0;
}

void TLineControl::Grow() { blocks_.push_back({nullptr, {}, false}); }

TLineRow* TLineControl::Rows(int32_t b) {
  if (static_cast<size_t>(b) == blocks_.size()) Grow();
  Block& block = blocks_[b];
  if (!block.rows) block.rows = static_cast<TLineRow*>(arena_.Allocate(kBlock * sizeof(TLineRow)));
  if (block.straight) {
    block.straight = false;
    const int32_t held = std::min(kBlock, count_ - b * kBlock);
    for (int32_t i = 0; i < held; ++i)
      block.rows[i] = {block.first.LeftLine + i, block.first.RightLine + i, block.first.Kind, leNone};
  }
  return block.rows;
}

void TLineControl::OutOfBounds() { throw ELineOutOfBounds(); }

void TLineControl::Put(int32_t index, const TLineRow& row) {
  if (index < 0 || index >= count_) throw ELineOutOfBounds();
  const TLineRow was = Get(index);
  // A straight block keeps no memory for a row put as it already reads.
  if (was.LeftLine == row.LeftLine && was.RightLine == row.RightLine && was.Kind == row.Kind &&
      was.Edit == row.Edit)
    return;
  Rows(index / kBlock)[index % kBlock] = row;
}

void TLineControl::AddStraight(int32_t left, int32_t right, int32_t n, uint8_t kind) {
  static_assert(sizeof(TLineRow) == 12 && offsetof(TLineRow, Kind) == 8 &&
                offsetof(TLineRow, Edit) == 9);
  while (n > 0) {
    const int32_t index = count_ / kBlock, at = count_ % kBlock;
    const int32_t take = std::min(n, kBlock - at);
    if (at == 0) {
      // The stretch starts the block: it is kept as its first row.
      if (static_cast<size_t>(index) == blocks_.size()) Grow();
      blocks_[index].first = {left, right, kind, leNone};
      blocks_[index].straight = true;
    }
    const Block& held = blocks_[index];
    if (held.straight && held.first.Kind == kind && held.first.LeftLine + at == left &&
        held.first.RightLine + at == right) {
      count_ += take;
      left += take;
      right += take;
      n -= take;
      continue;
    }
    TLineRow* block = Rows(index) + at;
    int32_t i = 0;
#if defined(__SSE2__)
    // Four rows are three 16-byte words, the next four the same words with
    // 4 added to each line number (the kind word: Kind, no Edit, padding).
    const int32_t k = kind;
    __m128i a = _mm_setr_epi32(left, right, k, left + 1);
    __m128i b = _mm_setr_epi32(right + 1, k, left + 2, right + 2);
    __m128i c = _mm_setr_epi32(k, left + 3, right + 3, k);
    const __m128i da = _mm_setr_epi32(4, 4, 0, 4), db = _mm_setr_epi32(4, 0, 4, 4),
                  dc = _mm_setr_epi32(0, 4, 4, 0);
    auto* out = reinterpret_cast<__m128i*>(block);
    for (; i + 4 <= take; i += 4, out += 3) {
      _mm_storeu_si128(out, a);
      _mm_storeu_si128(out + 1, b);
      _mm_storeu_si128(out + 2, c);
      a = _mm_add_epi32(a, da);
      b = _mm_add_epi32(b, db);
      c = _mm_add_epi32(c, dc);
    }
#endif
    for (; i < take; ++i) block[i] = {left + i, right + i, kind, leNone};
    count_ += take;
    left += take;
    right += take;
    n -= take;
  }
}

const TLineRow* TLineControl::Span(int32_t index, int32_t& n, TLineRow& first) const {
  if (index < 0 || index >= count_) OutOfBounds();
  n = std::min(count_ - index, kBlock - index % kBlock);
  const Block& b = blocks_[index / kBlock];
  if (!b.straight) return b.rows + index % kBlock;
  first = Get(index);
  return nullptr;
}

void TLineControl::SetCount(int32_t n) {
  if (n >= 0 && n < count_) count_ = n;
}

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

bool TTextComparison::OpenSide(TStreamCache& cache, TLineHandles& lines, TZeroedArray<uint32_t>& sigs,
                               TZeroedArray<uint8_t>& classes, SideKeys& keys, TStream* stream) {
  cache.Rules = &Rules;
  cache.Open(stream);
  (&cache == &leftCache_ ? leftNeed_ : rightNeed_) = stream ? MemoryNeed(*stream) : 0;
  pool_.Expect(leftNeed_ + rightNeed_);
  lines.Clear();
  sigs.clear();
  classes.clear();
  keys.Restart(0);
  loneKnown_ = false;
  leftLone_.clear();
  rightLone_.clear();
  leftNextLone_.clear();
  rightNextLone_.clear();
  oneSided_ = !(leftCache_.Stream() && rightCache_.Stream());
  bytesDiffer_ = false;
  return oneSided_;
}

bool TTextComparison::SetLeftStream(TStream* stream) {
  return OpenSide(leftCache_, leftLines_, leftSig_, leftClass_, *leftKeys_, stream);
}

bool TTextComparison::SetRightStream(TStream* stream) {
  return OpenSide(rightCache_, rightLines_, rightSig_, rightClass_, *rightKeys_, stream);
}

const char* TTextComparison::LeftText(int32_t row) { return LeftLineText(rows_.Get(row).LeftLine); }

const char* TTextComparison::RightText(int32_t row) { return RightLineText(rows_.Get(row).RightLine); }

void TTextComparison::SetRowEdit(int32_t row, TLineEdit value) {
  TLineRow r = rows_.Get(row);
  r.Edit = value;
  rows_.Put(row, r);
}

int32_t TTextComparison::LinesWanted() const {
  return MaxRows > 0 && MaxRows < INT32_MAX ? MaxRows + 1 : INT32_MAX;
}

int32_t TTextComparison::IndexLines(TLineHandles& lines) const {
  // A side of more lines than the row limit stops the alignment at the
  // limit whatever follows; the lines past one more are not indexed, so a
  // huge text costs no more memory than the limit allows.
  const int32_t want = LinesWanted();
  lines.Handle(want - 1);
  return std::min(lines.Count(), want);
}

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

void TTextComparison::AddMatchRows(int32_t left, int32_t right, int32_t n) {
  const uint8_t kind = lkMatch;
  while (n > 0 && !aborted_) {
    const int32_t room = MaxRows > 0 ? MaxRows - rows_.Count() : n;
    if (room <= 0) {
      // Past the row limit: its warning and the stop, as AddRow meets them.
      AddRow(left, right, lkMatch);
      return;
    }
    // Up to the next progress report at most, so it sees the same last lines.
    const int32_t step = std::min({n, room, std::max(1, ProgressInterval - progressTick_)});
    rows_.AddStraight(left, right, step, kind);
    left += step;
    right += step;
    n -= step;
    lastLeft_ = left - 1;
    lastRight_ = right - 1;
    progressTick_ += step;
    if (progressTick_ >= ProgressInterval) {
      progressTick_ = 0;
      ReportProgress();
    }
  }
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

uint32_t TTextComparison::Signature(TZeroedArray<uint32_t>& sigs, TZeroedArray<uint8_t>& classes,
                                    int32_t count, const char* (TTextComparison::*text)(int32_t),
                                    int32_t index, char nul) {
  if (sigs.empty()) {
    sigs.AssignZeros(static_cast<size_t>(count));
    classes.AssignZeros(static_cast<size_t>(count));
  }
  uint32_t& sig = sigs[index];
  if (!sig) sig = LineSignature((this->*text)(index), nul, classes[index]);
  return sig;
}

const uint32_t* TTextComparison::AllSignatures(bool left) {
  TZeroedArray<uint32_t>& sigs = left ? leftSig_ : rightSig_;
  TZeroedArray<uint8_t>& classes = left ? leftClass_ : rightClass_;
  const int32_t count = left ? leftCount_ : rightCount_;
  if (count <= 0) return nullptr;
  if (sigs.empty()) {
    sigs.AssignZeros(static_cast<size_t>(count));
    classes.AssignZeros(static_cast<size_t>(count));
  }
  TStreamCache& cache = left ? leftCache_ : rightCache_;
  TLineHandles& lines = left ? leftLines_ : rightLines_;
  const char nul = cache.Term1();
  for (int32_t i = 0; i < count; ++i)
    if (!sigs[i]) sigs[i] = LineSignature(cache.LinePtr(lines.Handle(i)), nul, classes[i]);
  return &sigs[0];
}

uint32_t TTextComparison::LeftSignature(int32_t a) {
  return Signature(leftSig_, leftClass_, leftCount_, &TTextComparison::LeftLineText, a,
                   leftCache_.Term1());
}

uint32_t TTextComparison::RightSignature(int32_t b) {
  return Signature(rightSig_, rightClass_, rightCount_, &TTextComparison::RightLineText, b,
                   rightCache_.Term1());
}

void TTextComparison::PairStraight(int32_t l0, int32_t l1, int32_t r0, int32_t r1) {
  int32_t a = l0, b = r0;
  while (!aborted_) {
    const int32_t hl = a <= l1 ? leftLines_.Handle(a) : -1;
    const int32_t hr = b <= r1 ? rightLines_.Handle(b) : -1;
    if (hl == -1 && hr == -1) break;
    if (hl == -1) {
      AddRow(-1, b, lkRightOnly);
    } else if (hr == -1) {
      AddRow(a, -1, lkLeftOnly);
    } else {
      const char* left = leftCache_.LinePtr(hl);
      const char* right = rightCache_.LinePtr(hr);
      int32_t weight;
      AddRow(a, b, CompareLines(left, right, weight));
    }
    if (hl != -1) ++a;
    if (hr != -1) ++b;
  }
}

TLineKind TTextComparison::CompareAt(int32_t a, int32_t b) {
  const char* left = LeftLineText(a);
  const char* right = RightLineText(b);
  int32_t weight;
  return CompareLines(left, right, weight);
}

void TTextComparison::AddRow(int32_t left, int32_t right, TLineKind kind) {
  const TLineRow row{left, right, static_cast<uint8_t>(oneSided_ ? lkMatch : kind), leNone};
  if (MaxRows <= 0 || rows_.Count() < MaxRows) {
    rows_.Add(row);
  } else {
    // Enclosing levels may add once more before they stop; one message is enough.
    if (!limitShown_) {
      limitShown_ = true;
      ShowMessage(MsgKind::Warning, "Too many lines!", MsgButtons::OK);
    }
    aborted_ = true;
  }
  if (left >= 0) lastLeft_ = left;
  if (right >= 0) lastRight_ = right;
  Progress();
}

void TTextComparison::Progress() {
  if (++progressTick_ < ProgressInterval) return;
  progressTick_ = 0;
  ReportProgress();
}

void TTextComparison::ReportProgress() {
  if (!OnProgress) return;
  bool abort = aborted_;
  OnProgress(*this, leftCount_, rightCount_, lastLeft_, lastRight_, curLeft_, curRight_, curRequirement_,
             abort);
  if (abort) aborted_ = true;
}

}  // namespace qv
