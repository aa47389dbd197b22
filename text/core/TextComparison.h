// The alignment of a left and a right text into result rows: a greedy,
// recursive search for runs of matching lines within a bounded skew, each gap
// aligned again with half the requirement. Writing a side out is apart, in
// SideWriter.h and SaveSideFile.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "rules/core/RulesObject.h"
#include "text/core/BlockArena.h"
#include "text/core/LineMatch.h"
#include "text/core/StreamCache.h"
#include "text/core/Streams.h"
#include "text/core/ZeroedArray.h"

namespace qv {

enum TLineEdit : uint8_t {
  leNone = 0,
  leToRight = 1,   // the left text also becomes the right text
  leToLeft = 2,    // the right text also becomes the left text
  leDelLeft = 3,   // the left line is dropped
  leDelRight = 4,  // the right line is dropped
};

// Plain data, so that blocks of rows are allocated without being cleared first.
struct TLineRow {
  int32_t LeftLine;   // -1: no left line
  int32_t RightLine;  // -1: no right line
  uint8_t Kind;       // TLineKind
  uint8_t Edit;       // TLineEdit
};

// "Line out of bounds".
class ELineOutOfBounds : public std::out_of_range {
 public:
  ELineOutOfBounds() : std::out_of_range("Line out of bounds") {}
};

// Result rows in blocks of 8192 that never move once allocated. A block
// whose rows from its start are one straight stretch (left + i, right + i,
// one kind, no edit) holds only the stretch's first row, and takes memory
// for its rows when one that does not go on with it is added or put: two
// long texts that mostly match then cost a few blocks, not a row a line.
class TLineControl {
 public:
  static constexpr int32_t kBlock = 8192;

  void Clear();
  int32_t Add(const TLineRow& row) {
    Rows(count_ / kBlock)[count_ % kBlock] = row;
    return count_++;
  }
  TLineRow Get(int32_t index) const {
    if (index < 0 || index >= count_) OutOfBounds();
    const Block& b = blocks_[index / kBlock];
    const int32_t i = index % kBlock;
    if (!b.straight) return b.rows[i];
    return {b.first.LeftLine + i, b.first.RightLine + i, b.first.Kind, leNone};
  }
  void Put(int32_t index, const TLineRow& row);
  // The rows from `index` on that lie together, `n` of them: in memory, or
  // null when they go on one straight stretch from `first`.
  const TLineRow* Span(int32_t index, int32_t& n, TLineRow& first) const;
  // Appends the rows (left + i, right + i, kind) for i below n.
  void AddStraight(int32_t left, int32_t right, int32_t n, uint8_t kind);
  // About how many rows will come: many take huge pages from the start.
  void Expect(int32_t rows) { arena_.ExpectBytes(static_cast<size_t>(rows) * sizeof(TLineRow)); }
  // Blocks come from `pool` while it is in use (before the first row).
  void UsePool(TBlockPool* pool) { arena_.UsePool(pool); }
  // Only shortens.
  void SetCount(int32_t n);
  int32_t Count() const { return count_; }

 private:
  [[noreturn]] static void OutOfBounds();
  void Grow();

  struct Block {
    TLineRow* rows;  // null until needed by a straight block
    TLineRow first;  // of a straight block: its first row
    bool straight;
  };
  // Block b's rows, in memory, with those below count_ in place; appends
  // the block when count_ starts it.
  TLineRow* Rows(int32_t b);

  TBlockArena arena_;
  std::vector<Block> blocks_;
  int32_t count_ = 0;
};

class TTextComparison;
// Sender, LeftCount, RightCount, LastLeft, LastRight, CurLeft, CurRight,
// CurRequirement, Abort.
using TSyncProgressEvent = std::function<void(TTextComparison&, int32_t, int32_t, int32_t, int32_t,
                                              int32_t, int32_t, int32_t, bool&)>;

class TTextComparison {
 public:
  // Enough for two 1,000,000-line files that share no line.
  static constexpr int32_t kDefaultMaxRows = 2000000;

  TTextComparison();
  virtual ~TTextComparison();
  TTextComparison(const TTextComparison&) = delete;
  TTextComparison& operator=(const TTextComparison&) = delete;

  // Answers the kind of the pair and sets its weight (Rules decide).
  virtual TLineKind CompareLines(const char* left, const char* right, int32_t& weight);
  // A matching pair answered true here weighs 20 when runs are judged.
  virtual bool IsHotMatch(const char* left, const char* right);

  // Streams stay the caller's; null is a side without text. Answer OneSided.
  bool SetLeftStream(TStream* stream);
  bool SetRightStream(TStream* stream);
  TStream* LeftStream() const { return leftCache_.Stream(); }
  TStream* RightStream() const { return rightCache_.Stream(); }
  // A caller that has just compared the two streams' bytes and found them
  // different says so, and the next Compare does not read them again for
  // that. A new stream on either side forgets it.
  void BytesKnownToDiffer() { bytesDiffer_ = true; }
  void Clear() { rows_.Clear(); }

  // Align from scratch; 0, or -1 when aborted (cancelled or row limit).
  // A side is indexed only up to LinesWanted() lines: one more than the row
  // limit already makes the alignment stop at the limit.
  int Compare();
  int32_t LinesWanted() const;
  // Pair the left line of row leftRow with the right line of row rightRow
  // and align everything after them again; 0 or -1 as Compare.
  int Relink(int32_t leftRow, int32_t rightRow);

  int32_t RowCount() const { return rows_.Count(); }
  TLineRow Row(int32_t row) const { return rows_.Get(row); }
  // Rows from `row` on that lie together, `n` of them, for a scan of many
  // (see TLineControl::Span).
  const TLineRow* RowSpan(int32_t row, int32_t& n, TLineRow& first) const {
    return rows_.Span(row, n, first);
  }
  const char* LeftText(int32_t row);
  const char* RightText(int32_t row);
  int32_t LeftLineNumber(int32_t row) const { return rows_.Get(row).LeftLine + 1; }
  int32_t RightLineNumber(int32_t row) const { return rows_.Get(row).RightLine + 1; }
  TLineKind RowKind(int32_t row) const { return static_cast<TLineKind>(rows_.Get(row).Kind); }
  TLineEdit RowEdit(int32_t row) const { return static_cast<TLineEdit>(rows_.Get(row).Edit); }
  void SetRowEdit(int32_t row, TLineEdit value);

  TStreamCache& LeftCache() { return leftCache_; }
  TStreamCache& RightCache() { return rightCache_; }
  TLineHandles& LeftLines() { return leftLines_; }
  TLineHandles& RightLines() { return rightLines_; }

  bool OneSided() const { return oneSided_; }
  bool Aborted() const { return aborted_; }
  // The last Compare or Relink stopped at MaxRows (not cancelled).
  bool RowLimitReached() const { return limitShown_; }
  int32_t LeftCount() const { return leftCount_; }
  int32_t RightCount() const { return rightCount_; }

  // How runs are searched for. Both give the same rows; Reference tries every
  // pair within the skew in turn and is kept to check the indexed search by.
  enum class TRunSearch : uint8_t { Indexed, Reference };
  TRunSearch RunSearch = TRunSearch::Indexed;

  TRulesObject Rules;
  // 0 means no limit.
  int32_t MaxRows = kDefaultMaxRows;
  int32_t ProgressInterval = 128;
  TSyncProgressEvent OnProgress;

 protected:
  // True while CompareLines is this class's own. Then a pair can only match
  // or be similar when both lines have the same non-blank characters up to
  // case (under rules without comments and literals), which lets the run
  // search skip most pairs without comparing them. A derived class whose
  // CompareLines judges otherwise clears it.
  bool BaseLineMatching = true;
  // True while IsHotMatch looks at the left line alone (this class's own
  // never finds one). With BaseLineMatching it lets two texts of the same
  // bytes be paired line by line without the search, which would come to
  // the same rows. A derived class whose hot matches depend on the right
  // line clears it.
  bool HotMatchByLeftLine = true;

  void Synchronize(int32_t l0, int32_t l1, int32_t r0, int32_t r1);
  void SyncRange(int32_t l0, int32_t l1, int32_t r0, int32_t r1, int32_t required, bool seeded,
                 int depth);
  // Start of the first qualifying run from the gap start, or false.
  bool FindRun(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
               std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj);
  bool FindRunReference(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                        std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj);
  bool FindRunBySignature(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                          std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj);
  // Tries only the pairs whose window of signatures can start a run.
  bool FindRunIndexed(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                      std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj);
  // Every pair in turn, as Reference, with runs judged by MatchRunBounded.
  bool FindRunScan(int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                   std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj);
  // The walk of both plain searches: the pairs near the gap start first,
  // then outwards to the skew tolerance, each judged by `match`.
  using TRunTest = bool (TTextComparison::*)(int32_t, int32_t, int32_t, int32_t, int32_t,
                                             std::vector<uint8_t>&);
  bool WalkPairs(TRunTest match, int32_t gi, int32_t gj, int32_t l1, int32_t r1, int32_t required,
                 std::vector<uint8_t>& kinds, int32_t& mi, int32_t& mj);
  bool MatchRun(int32_t a, int32_t b, int32_t l1, int32_t r1, int32_t required,
                std::vector<uint8_t>& kinds);
  // MatchRun, first refusing a run whose weight cannot reach the target even
  // if every pair matched, and a run that a longer one on its diagonal
  // already showed to break too early.
  bool MatchRunBounded(int32_t a, int32_t b, int32_t l1, int32_t r1, int32_t required,
                       std::vector<uint8_t>& kinds);
  void PairStraight(int32_t l0, int32_t l1, int32_t r0, int32_t r1);
  bool SameBytesApply() const;
  // Indexes up to LinesWanted() lines and answers how many the side has of them.
  int32_t IndexLines(TLineHandles& lines) const;
  bool SameLines() const;
  void PairSameTexts();
  TLineKind CompareAt(int32_t a, int32_t b);
  void AddRow(int32_t left, int32_t right, TLineKind kind);
  // As n AddRow calls of matching pairs (left + i, right + i): the same rows,
  // progress reports, row-limit warning and stop, added a stretch at a time.
  void AddMatchRows(int32_t left, int32_t right, int32_t n);
  // How many pairs from (a, b) on, within l1 and r1, hold the same bytes on
  // both sides, found by comparing whole spans of lines that lie in one
  // chunk a side; a multiple of the smallest span, so maybe fewer than all.
  int32_t SameSpans(int32_t a, int32_t b, int32_t l1, int32_t r1);
  static constexpr int32_t kSpanLines = 16, kMostSpanLines = 4096;
  void Progress();
  void ReportProgress();

 private:
  const char* LeftLineText(int32_t index) { return leftCache_.LinePtr(leftLines_.Handle(index)); }
  const char* RightLineText(int32_t index) { return rightCache_.LinePtr(rightLines_.Handle(index)); }

  // Before the arenas that take from it, so it is gone after them.
  TBlockPool pool_;
  uint64_t leftNeed_ = 0, rightNeed_ = 0;  // memory each text is expected to take
  TStreamCache leftCache_, rightCache_;
  TLineHandles leftLines_{&leftCache_}, rightLines_{&rightCache_};
  TLineControl rows_;
  bool oneSided_ = true;
  bool bytesDiffer_ = false;
  bool aborted_ = false;
  bool limitShown_ = false;
  int32_t leftCount_ = 0, rightCount_ = 0;
  int32_t lastLeft_ = -1, lastRight_ = -1;
  int32_t curLeft_ = 0, curRight_ = 0;
  int32_t curRequirement_ = 0;
  int32_t progressTick_ = 0;
  // The pair kinds of the run each alignment level is working on.
  std::vector<std::vector<uint8_t>> runKinds_;
  // Per line, a hash of its non-blank characters folded to upper case with
  // the top bit set; 0 until needed. Filled while the run search tries pairs.
  bool useSignatures_ = false;
  // No Weights list and no hot match: every matching pair weighs 1 or 2.
  bool plainWeights_ = false;
  TZeroedArray<uint32_t> leftSig_, rightSig_;
  // Per line with a signature: 0 some text, 1 empty, 2 only blanks.
  TZeroedArray<uint8_t> leftClass_, rightClass_;
  struct SideKeys;
  struct RunIndex;
  struct WeightBound;
  std::unique_ptr<SideKeys> leftKeys_, rightKeys_;
  std::unique_ptr<RunIndex> index_;
  std::unique_ptr<WeightBound> bound_;
  int32_t runStop_ = 0;  // where the last MatchRun that failed stopped
  // Per side, once a search goes far: lone[i] counts the lines before i whose
  // signature no line of the other side has. Such a line starts no run.
  bool loneKnown_ = false;
  std::vector<int32_t> leftLone_, rightLone_;
  // Per line, the first lone line from it on (the line count for none).
  std::vector<int32_t> leftNextLone_, rightNextLone_;
  void KnowLoneLines();
  bool MaySimilar(int32_t a, int32_t b);
  uint32_t Signature(TZeroedArray<uint32_t>& sigs, TZeroedArray<uint8_t>& classes, int32_t count,
                     const char* (TTextComparison::*text)(int32_t), int32_t index, char nul);
  bool OpenSide(TStreamCache& cache, TLineHandles& lines, TZeroedArray<uint32_t>& sigs,
                TZeroedArray<uint8_t>& classes, SideKeys& keys, TStream* stream);
  // Extends a side's window keys to cover lines below `end`.
  void KnowKeys(bool left, int32_t from, int32_t end);
  // The key of the window of lines from p (last: the range's last line): 1,
  // or 0 when no run can start at p, or -1 when the index must use fixed
  // windows instead.
  int KeyOf(bool left, int32_t p, int32_t last, uint64_t& key);
  void PrepareBound();
  uint32_t LeftSignature(int32_t a);
  uint32_t RightSignature(int32_t b);
  // Every line's signature of a side (null for no lines), for a pass over all.
  const uint32_t* AllSignatures(bool left);
};

}  // namespace qv
