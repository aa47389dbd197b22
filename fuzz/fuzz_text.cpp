// The text reader and the alignment: two sides of any bytes, compared under
// any rules with a small row limit, optionally behind a filler that puts the
// fuzzed bytes across the first chunk's end, with one chunk kept in memory.
// Every line lands in one row in order, a relink keeps that, and a side
// saved without edits gives back its bytes when its line ends are uniform.
// The indexed run search gives the same rows as the reference search, after
// the comparison and after the relink (without a filler: the reference
// search takes far too long over its thousands of like lines). Built as
// fuzz_text_small it takes only small inputs without a filler, the same
// checks at a rate of thousands of inputs a second.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "text/core/SideWriter.h"
#include "text/core/TextComparison.h"

namespace {

using namespace qv;
using qv::fuzz::Broken;

TRulesObject RulesFrom(FuzzedDataProvider& in) {
  TRulesObject r;
  r.TabWidth = in.ConsumeIntegralInRange<int32_t>(0, TRulesObject::kMaxTabWidth);
  r.SetSuppressRecursion(in.ConsumeBool());
  r.SetInitialMatch(in.ConsumeIntegralInRange<uint32_t>(1, 12));
  r.SetSkewTolerance(in.ConsumeIntegralInRange<uint32_t>(1, 80));
  r.MinorMask = in.ConsumeIntegral<uint32_t>();
  r.SetStartCol(in.ConsumeIntegralInRange<uint32_t>(1, 20));
  r.SetStopCol(in.ConsumeIntegralInRange<uint32_t>(0, 40));
  r.OptionWord = in.ConsumeIntegralInRange<uint32_t>(0, 1);
  r.CommentToken = in.ConsumeRandomLengthString(TRulesObject::kMaxTokenLength);
  for (int n = in.ConsumeIntegralInRange(0, 2); n > 0; --n)
    r.Weights.push_back({in.ConsumeRandomLengthString(6), in.ConsumeIntegralInRange<int32_t>(-50, 50)});
  // As stored and read back, so the rules are what a configuration can hold.
  TRulesObject stored;
  stored.LoadFromString(r.SaveToString());
  return stored;
}

// A filler that ends a few bytes before the first chunk does. The small
// target (fuzz_text_small) has none: it tries many small texts a second.
std::string Filler(FuzzedDataProvider& in) {
#ifdef QUORVA_FUZZ_TEXT_SMALL
  const int kind = 0;
  (void)in;
#else
  const int kind = in.ConsumeIntegralInRange(0, 3);
#endif
  if (kind == 0) return {};
  const size_t size = TStreamCache::kChunkSize - in.ConsumeIntegralInRange<size_t>(0, 48);
  const size_t width = in.ConsumeIntegralInRange<size_t>(1, 3000);
  const std::string end = kind == 1 ? "\n" : kind == 2 ? "\r\n" : "";
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    s.append(std::min(width, size - s.size()), 'f');
    if (s.size() + end.size() <= size) s += end;
    else s.append(size - s.size(), 'f');
  }
  return s;
}

// Line ends of one kind, so a save without edits writes the same bytes.
bool UniformLineEnds(const std::string& s, bool flexible) {
  if (flexible || s.find('\0') != std::string::npos) return false;
  const size_t firstCr = s.find('\r'), firstLf = s.find('\n');
  if (firstCr == std::string::npos) return true;  // LF only, or no line ends
  if (firstLf == std::string::npos) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n')) return false;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  }
  return true;
}

void CheckRows(TTextComparison& c, const char* step) {
  int32_t nextL = 0, nextR = 0;
  for (int32_t i = 0; i < c.RowCount(); ++i) {
    const TLineRow& r = c.Row(i);
    if (r.LeftLine < 0 && r.RightLine < 0) Broken(step, "a row without a line");
    if (r.LeftLine >= 0 && r.LeftLine != nextL++) Broken(step, "left lines out of order");
    if (r.RightLine >= 0 && r.RightLine != nextR++) Broken(step, "right lines out of order");
    if (r.Kind > lkRightOnly) Broken(step, "a row of no kind");
    if ((r.LeftLine >= 0 && !c.LeftText(i)) || (r.RightLine >= 0 && !c.RightText(i)))
      Broken(step, "a line without text");
  }
  if (!c.Aborted() && (nextL != c.LeftCount() || nextR != c.RightCount()))
    Broken(step, "a line in no row");
}

void SameRows(TTextComparison& c, TTextComparison& ref, const char* step) {
  if (c.Aborted() != ref.Aborted()) Broken(step, "the searches stop differently");
  if (c.RowCount() != ref.RowCount()) Broken(step, "the searches give different row counts");
  for (int32_t i = 0; i < c.RowCount(); ++i) {
    const TLineRow &a = c.Row(i), &b = ref.Row(i);
    if (a.LeftLine != b.LeftLine || a.RightLine != b.RightLine || a.Kind != b.Kind)
      Broken(step, "the searches give different rows");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qv::fuzz::QuietPrompts(), true);
  (void)ready;
#ifdef QUORVA_FUZZ_TEXT_SMALL
  if (size > 2048) return 0;  // the chunk edges are the large target's
#endif
  FuzzedDataProvider in(data, size);
#ifdef QUORVA_FUZZ_TEXT_SMALL
  // Kept from input to input, as the viewer keeps its comparison across
  // reloads: making one maps and zeroes its tables, which would cost more
  // than a small text's whole comparison.
  static TTextComparison c, ref;
#else
  TTextComparison c, ref;
#endif
  c.Rules = RulesFrom(in);
  c.MaxRows = in.ConsumeIntegralInRange<int32_t>(0, 300);
  const int chunks = in.ConsumeBool() ? 1 : TStreamCache::kDefaultCachedChunks;
  c.LeftCache().SetCachedChunks(chunks);
  c.RightCache().SetCachedChunks(chunks);
  ref.Rules = c.Rules;
  ref.MaxRows = c.MaxRows;
  ref.RunSearch = TTextComparison::TRunSearch::Reference;
  const std::string filler = Filler(in);
  const bool fillLeft = in.ConsumeBool(), fillRight = in.ConsumeBool();
  const uint32_t relink = in.ConsumeIntegral<uint32_t>();
  const uint32_t edits = in.ConsumeIntegral<uint32_t>();
  std::string rest = in.ConsumeRemainingBytesAsString();
  const size_t cut = rest.empty() ? 0 : relink % (rest.size() + 1);
  TMemoryStream left((fillLeft ? filler : "") + rest.substr(0, cut));
  TMemoryStream right((fillRight ? filler : "") + rest.substr(cut));
  const std::string leftBytes = left.Data, rightBytes = right.Data;
  TMemoryStream refLeft(leftBytes), refRight(rightBytes);
  const bool checkSearch = filler.empty() || (!fillLeft && !fillRight);

  c.SetLeftStream(&left);
  c.SetRightStream(&right);
  ref.SetLeftStream(&refLeft);
  ref.SetRightStream(&refRight);
  try {
    c.Compare();
    if (checkSearch) ref.Compare();
  } catch (const EChunkError&) {
    return 0;  // a stream that changed under the reader; memory never does
  }
  CheckRows(c, "after the comparison");
  if (checkSearch) SameRows(c, ref, "after the comparison");

  const bool flexible = c.Rules.OptionWord & 1u;
  for (const TSide side : {TSide::Left, TSide::Right}) {
    const std::string& original = side == TSide::Left ? leftBytes : rightBytes;
    TMemoryStream out;
    if (SaveSide(c, side, out) != 0) Broken("saving to memory failed");
    if (!c.Aborted() && UniformLineEnds(original, flexible) && out.Data != original)
      Broken("a side saved without edits changed", side == TSide::Left ? "left" : "right");
  }

  if (c.RowCount() > 0) {
    const int32_t a = static_cast<int32_t>(relink % static_cast<uint32_t>(c.RowCount()));
    const int32_t b = static_cast<int32_t>((relink >> 16) % static_cast<uint32_t>(c.RowCount()));
    c.Relink(a, b);
    CheckRows(c, "after a relink");
    if (checkSearch) {
      ref.Relink(a, b);
      SameRows(c, ref, "after a relink");
    }
    for (int32_t i = 0; i < c.RowCount() && i < 32; ++i)
      c.SetRowEdit(i, static_cast<TLineEdit>((edits >> (i % 16 * 2)) % 5));
    TMemoryStream out1, out2;
    if (SaveSide(c, TSide::Left, out1) != 0 || SaveSide(c, TSide::Right, out2) != 0)
      Broken("saving edits to memory failed");
  }
  return 0;
}
