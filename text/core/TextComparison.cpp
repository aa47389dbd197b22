#include "text/core/TextComparison.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <unordered_map>

#include "shell/core/Prompt.h"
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

enum : uint8_t { kLineText = 0, kLineEmpty = 1, kLineBlank = 2 };

constexpr int64_t kNoSum = std::numeric_limits<int64_t>::min();
constexpr uint64_t kKeyBase = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kLengthMix = 0xC2B2AE3D27D4EB4Full;
// Window keys span at most twice the largest requirement.
constexpr int kMaxWindow = 2 * 255;

const std::array<uint64_t, kMaxWindow + 1>& KeyPowers() {
  static const std::array<uint64_t, kMaxWindow + 1> powers = [] {
    std::array<uint64_t, kMaxWindow + 1> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * kKeyBase;
    return p;
  }();
  return powers;
}

// `nul` is the byte that stands for NUL in this side's texts: it hashes as
// NUL does on the other side.
// `cls` receives the line's class (kLineText, kLineEmpty, kLineBlank).
uint32_t LineSignature(const char* text, char nul, uint8_t& cls) {
  // Eight kept bytes at a time go into one multiply, the slow step.
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
  uint64_t h = 0x243F6A8885A308D3ull, word = 0;
  int packed = 0;
  bool blankOnly = true;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    unsigned char c = *p;
    if (c == ' ' || c == '\t') continue;
    blankOnly = false;
    if (c == static_cast<unsigned char>(nul)) c = 0;
    if (c >= 'a' && c <= 'z') c -= 32;
    word = word << 8 | c;
    if (++packed == 8) {
      h = (h ^ word) * kMix;
      h ^= h >> 29;
      word = 0;
      packed = 0;
    }
  }
  h = (h ^ word ^ static_cast<uint64_t>(packed) << 61) * kMix;
  h ^= h >> 32;
  h *= kMix;
  cls = !blankOnly ? kLineText : *text ? kLineBlank : kLineEmpty;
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

}  // namespace

// A stretch of one side's lines with running sums over their signatures, so
// that the key of any window of lines in it costs O(1).
struct TTextComparison::SideKeys {
  int32_t start = 0;
  std::vector<uint64_t> hash{0};    // hash[i]: of the signatures of lines start to start + i - 1
  std::vector<int32_t> empties{0};  // empty lines among them
  std::vector<int32_t> blanks{0};   // lines of blanks only (not empty) among them
  void Restart(int32_t from) {
    start = from;
    hash.assign(1, 0);
    empties.assign(1, 0);
    blanks.assign(1, 0);
  }
  int32_t End() const { return start + static_cast<int32_t>(hash.size()) - 1; }
  uint64_t Window(int32_t p, int32_t n) const {
    return hash[p + n - start] - hash[p - start] * KeyPowers()[n] +
           static_cast<uint64_t>(n) * kLengthMix;
  }
  int32_t Empties(int32_t p, int32_t n) const { return empties[p + n - start] - empties[p - start]; }
  int32_t Blanks(int32_t p, int32_t n) const { return blanks[p + n - start] - blanks[p - start]; }
};

// The lines the frontier of one run search has passed, by the key of the
// window of lines each starts: per key the latest line of each side, and per
// line the one before it with the same key, so that the lines a frontier line
// can start a run with are visited newest first without looking at others.
struct TTextComparison::RunIndex {
  // Keys are kept as 32-bit tags: two keys of one tag share their lines,
  // which costs only a pair tried in vain.
  struct Slot {
    uint32_t tag, gen;
    int32_t left, right;
  };
  std::vector<Slot> slots, spare;
  uint32_t gen = 0;
  // Lines below these no search from here on visits.
  int32_t liveL = 0, liveR = 0;
  size_t used = 0;
  int32_t baseL = 0, baseR = 0;
  std::vector<int32_t> prevL, prevR;  // by line - base; -1: none
  std::vector<uint64_t> keyL, keyR;
  std::vector<uint8_t> hasL, hasR;
  // A fixed window of `width` lines, or (not fixed) the fewest lines whose
  // weights can reach `target`.
  bool fixed = true;
  int32_t width = 1, target = 2;

  void Begin(int32_t gi, int32_t gj) {
    if (slots.empty()) slots.resize(1024, Slot{0, 0, -1, -1});
    if (++gen == 0) {
      for (Slot& s : slots) s.gen = 0;
      gen = 1;
    }
    used = 0;
    baseL = gi;
    liveL = liveR = 0;
    baseR = gj;
    prevL.clear();
    prevR.clear();
    keyL.clear();
    keyR.clear();
    hasL.clear();
    hasR.clear();
  }
  // The top bits of a multiplicative hash: the low ones of a window key
  // depend on the low bits of its signatures only.
  static uint32_t Tag(uint64_t key) {
    key ^= key >> 29;
    return static_cast<uint32_t>((key * kKeyBase) >> 32);
  }
  size_t Home(uint32_t tag, size_t mask) const {
    return static_cast<size_t>(tag >> (32 - std::countr_zero(mask + 1))) & mask;
  }
  const Slot* Lookup(uint64_t key) const {
    const uint32_t tag = Tag(key);
    const size_t mask = slots.size() - 1;
    for (size_t i = Home(tag, mask);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.gen != gen) return nullptr;
      if (s.tag == tag) return &s;
    }
  }
  Slot& Find(uint64_t key) {
    if ((used + 1) * 2 > slots.size()) {
      // Lines behind the skew are never visited again: dropping them keeps
      // the table small enough to stay in the cache.
      Compact();
      if ((used + 1) * 4 > slots.size()) Grow();
    }
    const uint32_t tag = Tag(key);
    const size_t mask = slots.size() - 1;
    for (size_t i = Home(tag, mask);; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (s.gen != gen) {
        s = Slot{tag, gen, -1, -1};
        ++used;
        return s;
      }
      if (s.tag == tag) return s;
    }
  }
  void Compact() {
    spare.assign(slots.size(), Slot{0, 0, -1, -1});
    spare.swap(slots);
    const size_t mask = slots.size() - 1;
    used = 0;
    for (Slot s : spare) {
      if (s.gen != gen) continue;
      if (s.left < liveL) s.left = -1;
      if (s.right < liveR) s.right = -1;
      if (s.left < 0 && s.right < 0) continue;
      size_t i = Home(s.tag, mask);
      while (slots[i].gen == gen) i = (i + 1) & mask;
      slots[i] = s;
      ++used;
    }
  }
  void Grow() {
    std::vector<Slot> old(slots.size() * 2, Slot{0, 0, -1, -1});
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (s.gen != gen) continue;
      size_t i = Home(s.tag, mask);
      while (slots[i].gen == gen) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
  void Link(bool left, int32_t p, uint64_t key) {
    Slot& s = Find(key);
    if (left) {
      prevL[p - baseL] = s.left;
      keyL[p - baseL] = key;
      hasL[p - baseL] = 1;
      s.left = p;
    } else {
      prevR[p - baseR] = s.right;
      keyR[p - baseR] = key;
      hasR[p - baseR] = 1;
      s.right = p;
    }
  }
  void Unlink() {
    if (++gen == 0) {
      for (Slot& s : slots) s.gen = 0;
      gen = 1;
    }
    used = 0;
    std::fill(hasL.begin(), hasL.end(), 0);
    std::fill(hasR.begin(), hasR.end(), 0);
    std::fill(prevL.begin(), prevL.end(), -1);
    std::fill(prevR.begin(), prevR.end(), -1);
  }
};

// For rules whose weights may leave the 1-or-2 of a matching pair: the most
// each left line can weigh, summed, with the largest sum over any stretch of
// lines at hand, so a run that cannot reach its target is refused unwalked.
struct TTextComparison::WeightBound {
  bool ready = false;
  std::vector<int64_t> sums;   // sums[i]: bounds of lines 0 to i-1
  std::vector<int64_t> after;  // after[i]: the largest of sums[i] on
  std::vector<int64_t> tree;   // maxima of sums, leaves from `leaves`
  size_t leaves = 1;
  // Per diagonal (right line - left line), the last walk that broke off:
  // every pair from `from` to `end` - 1 matches, the pair at `end` does not.
  struct Broken {
    int32_t from, end;
  };
  std::unordered_map<int32_t, Broken> broken;

  void Build() {
    leaves = 1;
    while (leaves < sums.size()) leaves *= 2;
    tree.assign(2 * leaves, kNoSum);
    std::copy(sums.begin(), sums.end(), tree.begin() + static_cast<std::ptrdiff_t>(leaves));
    for (size_t i = leaves - 1; i > 0; --i) tree[i] = std::max(tree[2 * i], tree[2 * i + 1]);
    after.assign(sums.size(), kNoSum);
    for (size_t i = sums.size(); i-- > 0;)
      after[i] = std::max(sums[i], i + 1 < sums.size() ? after[i + 1] : kNoSum);
  }
  // Largest of sums[lo] to sums[hi].
  int64_t Max(size_t lo, size_t hi) const {
    int64_t m = kNoSum;
    for (lo += leaves, hi += leaves + 1; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) m = std::max(m, tree[lo++]);
      if (hi & 1) m = std::max(m, tree[--hi]);
    }
    return m;
  }
};

void TLineControl::Clear() {
  blocks_.clear();
  arena_.Reset();
  count_ = 0;
}

void TLineControl::Grow() {
  blocks_.push_back(static_cast<TLineRow*>(arena_.Allocate(kBlock * sizeof(TLineRow))));
}

void TLineControl::OutOfBounds() { throw ELineOutOfBounds(); }

void TLineControl::Put(int32_t index, const TLineRow& row) {
  if (index < 0 || index >= count_) throw ELineOutOfBounds();
  blocks_[index / kBlock][index % kBlock] = row;
}

void TLineControl::AddStraight(int32_t first, int32_t n, uint8_t kind) {
  while (n > 0) {
    if (count_ % kBlock == 0 && static_cast<size_t>(count_ / kBlock) == blocks_.size()) Grow();
    TLineRow* block = blocks_[count_ / kBlock] + count_ % kBlock;
    const int32_t take = std::min(n, kBlock - count_ % kBlock);
    for (int32_t i = 0; i < take; ++i) block[i] = {first + i, first + i, kind, leNone};
    count_ += take;
    first += take;
    n -= take;
  }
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
}

TTextComparison::~TTextComparison() = default;

TLineKind TTextComparison::CompareLines(const char* left, const char* right, int32_t& weight) {
  return CompareLineTexts(Rules, left, right, weight, leftCache_.Term1(), rightCache_.Term1());
}

bool TTextComparison::IsHotMatch(const char*, const char*) { return false; }

bool TTextComparison::OpenSide(TStreamCache& cache, TLineHandles& lines, std::vector<uint32_t>& sigs,
                               std::vector<uint8_t>& classes, SideKeys& keys, TStream* stream) {
  cache.Rules = &Rules;
  cache.Open(stream);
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

int TTextComparison::Compare() {
  rows_.Clear();
  // Texts of the same bytes are read once from start to end and never
  // searched: one chunk in memory a side is enough.
  const bool sameBytes = SameBytesApply() && CompareStreamBytes(*LeftStream(), *RightStream()).Same;
  const int leftKept = leftCache_.CachedChunks(), rightKept = rightCache_.CachedChunks();
  if (sameBytes) {
    leftCache_.SetCachedChunks(1);
    rightCache_.SetCachedChunks(1);
  }
  try {
    leftCount_ = leftLines_.LineCount();
    rightCount_ = rightLines_.LineCount();
  } catch (...) {
    leftCache_.SetCachedChunks(leftKept);
    rightCache_.SetCachedChunks(rightKept);
    throw;
  }
  leftCache_.SetCachedChunks(leftKept);
  rightCache_.SetCachedChunks(rightKept);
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
  // The rows AddRow would add, a stretch up to the next progress report at a time.
  const int32_t fit = MaxRows > 0 ? std::min(leftCount_, MaxRows) : leftCount_;
  int32_t done = 0;
  while (done < fit && !aborted_) {
    const int32_t step = std::min(fit - done, std::max(1, ProgressInterval - progressTick_));
    rows_.AddStraight(done, step, lkMatch);
    done += step;
    lastLeft_ = lastRight_ = done - 1;
    progressTick_ += step;
    if (progressTick_ >= ProgressInterval) {
      progressTick_ = 0;
      ReportProgress();
    }
  }
  // Past the row limit: its warning, as the search would meet it.
  if (done < leftCount_ && !aborted_) AddRow(done, done, lkMatch);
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
    while (!aborted_ && a <= l1 && b <= r1) {
      const char* left = LeftLineText(a);
      const char* right = RightLineText(b);
      TLineKind kind;
      // Identical texts always match under the base comparison.
      if (BaseLineMatching && left && right && leftCache_.Term1() == rightCache_.Term1() &&
          std::strcmp(left, right) == 0) {
        kind = lkMatch;
      } else {
        int32_t weight;
        kind = CompareLines(left, right, weight);
      }
      if (kind != lkMatch && kind != lkSimilar) break;
      AddRow(a++, b++, kind);
    }
    if (aborted_) return;
    gi = a;
    gj = b;
    if (gi > l1 && gj > r1) return;
  }
}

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
    ix.Begin(gi, gj);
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
            if (progressTick_ + count < interval) {
              progressTick_ += count;
            } else {
              int32_t lastQ = count - 1;
              for (int32_t t = 0; t <= lastQ;) {
                const int32_t event = t + std::max(0, interval - 1 - progressTick_);
                if (event > lastQ) {
                  progressTick_ += lastQ - t + 1;
                  break;
                }
                progressTick_ = 0;
                t = event + 1;
                quietStep.Pair(event, curLeft_, curRight_);
                ReportProgress();
                if (aborted_) {
                  int32_t k;
                  bool leftAtFrontier;
                  quietStep.At(event, k, leftAtFrontier);
                  lastQ = std::min(lastQ, quietStep.LastOfSkew(k));
                }
              }
              if (aborted_) {
                quietStep.Pair(lastQ, triedL, triedR);
                curLeft_ = triedL;
                curRight_ = triedR;
                return false;
              }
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
    // Ticks the candidates up to `upto` as the plain search would; after an
    // abort only the rest of that skew is tried.
    auto tick = [&](int32_t upto) {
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
  auto mark = [this](int32_t countA, uint32_t (TTextComparison::*sigA)(int32_t), int32_t countB,
                     uint32_t (TTextComparison::*sigB)(int32_t), std::vector<int32_t>& loneB) {
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(countA) + 2) size *= 2;
    std::vector<uint32_t> set(size, 0);
    for (int32_t i = 0; i < countA; ++i) {
      const uint32_t sig = (this->*sigA)(i);
      size_t h = (sig * 0x9E3779B1u) & (size - 1);
      while (set[h] && set[h] != sig) h = (h + 1) & (size - 1);
      set[h] = sig;
    }
    loneB.assign(static_cast<size_t>(countB) + 1, 0);
    for (int32_t i = 0; i < countB; ++i) {
      const uint32_t sig = (this->*sigB)(i);
      size_t h = (sig * 0x9E3779B1u) & (size - 1);
      while (set[h] && set[h] != sig) h = (h + 1) & (size - 1);
      loneB[static_cast<size_t>(i) + 1] = loneB[static_cast<size_t>(i)] + (set[h] != sig);
    }
  };
  mark(rightCount_, &TTextComparison::RightSignature, leftCount_, &TTextComparison::LeftSignature,
       leftLone_);
  mark(leftCount_, &TTextComparison::LeftSignature, rightCount_, &TTextComparison::RightSignature,
       rightLone_);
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

uint32_t TTextComparison::Signature(std::vector<uint32_t>& sigs, std::vector<uint8_t>& classes,
                                    int32_t count, const char* (TTextComparison::*text)(int32_t),
                                    int32_t index, char nul) {
  if (sigs.empty()) {
    sigs.assign(static_cast<size_t>(count), 0);
    classes.assign(static_cast<size_t>(count), 0);
  }
  uint32_t& sig = sigs[index];
  if (!sig) sig = LineSignature((this->*text)(index), nul, classes[index]);
  return sig;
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
