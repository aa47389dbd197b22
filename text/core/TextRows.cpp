// The last stage of a comparison: the result rows, kept in blocks, and how
// the alignment adds them, with the progress reports and the row limit.
#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/core/Prompt.h"
#include "text/core/TextComparison.h"

namespace qv {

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

const char* TTextComparison::LeftText(int32_t row) { return LeftLineText(rows_.Get(row).LeftLine); }

const char* TTextComparison::RightText(int32_t row) { return RightLineText(rows_.Get(row).RightLine); }

void TTextComparison::SetRowEdit(int32_t row, TLineEdit value) {
  TLineRow r = rows_.Get(row);
  r.Edit = value;
  rows_.Put(row, r);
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
