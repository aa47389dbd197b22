#include "text/core/SideWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"

namespace qv {

namespace {

// A write that stored fewer bytes than it was given.
struct EWriteFault {
  int code;
};

void WriteSide(TTextComparison& cmp, TSide side, TStream& stream) {
  TStreamCache& target = Pick(side, cmp.LeftCache(), cmp.RightCache());
  TStreamCache& other = Pick(Other(side), cmp.LeftCache(), cmp.RightCache());
  // Every line end written is the saved file's own style; a file that had
  // none takes the other side's, else LF.
  char term[2] = {'\n', '\0'};
  if (target.TermFound()) {
    term[0] = target.FoundTerm1();
    term[1] = target.FoundTerm2();
  } else if (other.TermFound()) {
    term[0] = other.FoundTerm1();
    term[1] = other.FoundTerm2();
  }
  const size_t termLen = term[1] ? 2 : 1;

  char buf[4096];
  size_t used = 0;
  auto flush = [&] {
    if (used && stream.Write(buf, used) != used) throw EWriteFault{platform::LastDosError()};
    used = 0;
  };
  auto put = [&](const char* s, size_t n) {
    while (n) {
      size_t take = std::min(n, sizeof buf - used);
      std::memcpy(buf + used, s, take);
      used += take;
      s += take;
      n -= take;
      if (used == sizeof buf) flush();
    }
  };

  struct Source {
    TStreamCache& cache;
    TLineHandles& lines;
    int32_t count;
    // First piece of the last line when that line has no terminator of its
    // own, else past the end.
    int32_t unterminatedFrom;
  };
  auto source = [](TStreamCache& cache, TLineHandles& lines) {
    Source s{cache, lines, lines.LineCount(), 0};
    s.unterminatedFrom = s.count;
    if (s.count > 0 && cache.LastLineUnterminated()) {
      s.unterminatedFrom = s.count - 1;
      while (s.unterminatedFrom > 0 && cache.ContinuesPreviousLine(lines.Handle(s.unterminatedFrom)))
        --s.unterminatedFrom;
    }
    return s;
  };
  const Source left = source(cmp.LeftCache(), cmp.LeftLines()),
               right = source(cmp.RightCache(), cmp.RightLines());

  // Lines longer than a chunk are read as pieces on rows of their own. A
  // line end is written after every line the rows show, except between a
  // piece whose line goes on and a piece that goes on a line, whichever side
  // each comes from, so the long line is joined again; and after the last
  // line written when that is the last line of a file that had no final line
  // end. A line end the lines had is never dropped.
  const Source* prev = nullptr;
  int32_t prevLine = -1;
  auto continues = [](const Source& s, int32_t line) {
    return line + 1 < s.count && s.cache.ContinuesPreviousLine(s.lines.Handle(line + 1));
  };
  auto writeLine = [&](const Source& src, int32_t line) {
    const int32_t handle = src.lines.Handle(line);
    if (handle < 0) return;
    if (prev && !(continues(*prev, prevLine) && src.cache.ContinuesPreviousLine(handle)))
      put(term, termLen);
    const char* text = src.cache.LinePtr(handle);
    // The reading turned NUL bytes into the source's Term1; turn them back.
    const char sub = src.cache.Term1();
    const char* s = text;
    for (;;) {
      const char* hit = std::strchr(s, sub);
      if (!hit) {
        put(s, std::strlen(s));
        break;
      }
      put(s, static_cast<size_t>(hit - s));
      put("", 1);
      s = hit + 1;
    }
    prev = &src;
    prevLine = line;
  };
  const Source& own = Pick(side, left, right);
  int32_t lastOwn = -1;
  const int32_t rows = cmp.RowCount();
  for (int32_t i = 0; i < rows; ++i) {
    const TLineRow& row = cmp.Row(i);
    lastOwn = std::max(lastOwn, side == TSide::Left ? row.LeftLine : row.RightLine);
    bool fromLeft;
    if (side == TSide::Left) {
      if (row.Edit == leDelLeft) continue;
      fromLeft = row.Edit != leToLeft;
    } else {
      if (row.Edit == leDelRight) continue;
      fromLeft = row.Edit == leToRight;
    }
    const int32_t line = fromLeft ? row.LeftLine : row.RightLine;
    if (line >= 0) writeLine(fromLeft ? left : right, line);
  }
  // An alignment that stopped early (cancelled, row limit) has rows for the
  // first lines only; the side's other lines are written as they were.
  for (int32_t line = lastOwn + 1; line < own.count; ++line) writeLine(own, line);
  if (prev && prevLine < prev->unterminatedFrom) put(term, termLen);
  // The lines end at a ^Z, but the file does not: what follows it is kept.
  if (TStream* in = target.Stream(); in && target.CtrlZPos() >= 0) {
    in->Seek(static_cast<uint64_t>(target.CtrlZPos()));
    char block[4096];
    while (size_t got = in->Read(block, sizeof block)) put(block, got);
  }
  flush();
}

}  // namespace

int SaveSide(TTextComparison& cmp, TSide side, TStream& stream) {
  try {
    WriteSide(cmp, side, stream);
  } catch (const EWriteFault& e) {
    return e.code;
  }
  return 0;
}

}  // namespace qv
