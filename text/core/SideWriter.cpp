#include "text/core/SideWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"

namespace qv {

std::string SavedLineEnd(std::initializer_list<const TStreamCache*> texts) {
  for (const TStreamCache* t : texts) {
    if (!t || !t->TermFound()) continue;
    std::string end(1, t->FoundTerm1());
    if (t->FoundTerm2()) end += t->FoundTerm2();
    return end;
  }
  return "\n";
}

TLineWriter::TLineWriter(TStream& stream, std::string lineEnd)
    : stream_(stream), term_(std::move(lineEnd)) {}

int TLineWriter::AddText(TStreamCache& cache, TLineHandles& lines) {
  Source s{&cache, &lines, lines.LineCount(), 0};
  s.unterminatedFrom = s.count;
  if (s.count > 0 && cache.LastLineUnterminated()) {
    s.unterminatedFrom = s.count - 1;
    while (s.unterminatedFrom > 0 && cache.ContinuesPreviousLine(lines.Handle(s.unterminatedFrom)))
      --s.unterminatedFrom;
  }
  sources_.push_back(s);
  return static_cast<int>(sources_.size()) - 1;
}

void TLineWriter::Flush() {
  if (used_ && stream_.Write(buf_, used_) != used_) throw EFault{platform::LastDosError()};
  used_ = 0;
}

void TLineWriter::Put(const char* s, size_t n) {
  while (n) {
    size_t take = std::min(n, sizeof buf_ - used_);
    std::memcpy(buf_ + used_, s, take);
    used_ += take;
    s += take;
    n -= take;
    if (used_ == sizeof buf_) Flush();
  }
}

bool TLineWriter::Continues(const Source& s, int32_t line) {
  return line + 1 < s.count && s.cache->ContinuesPreviousLine(s.lines->Handle(line + 1));
}

// Lines longer than a chunk are read as pieces on rows of their own. A line
// end is written before every line but the first, except between a piece
// whose line goes on and a piece that goes on a line, whichever text each
// comes from, so the long line is joined again.
void TLineWriter::Line(int text, int32_t line) {
  Source& src = sources_[static_cast<size_t>(text)];
  const int32_t handle = src.lines->Handle(line);
  if (handle < 0) return;
  if (prevText_ == -2 ||
      (prevText_ >= 0 && !(Continues(sources_[static_cast<size_t>(prevText_)], prevLine_) &&
                           src.cache->ContinuesPreviousLine(handle))))
    Put(term_.data(), term_.size());
  const char* s = src.cache->LinePtr(handle);
  // The reading turned NUL bytes into the text's Term1; turn them back.
  const char sub = src.cache->Term1();
  for (;;) {
    const char* hit = std::strchr(s, sub);
    if (!hit) {
      Put(s, std::strlen(s));
      break;
    }
    Put(s, static_cast<size_t>(hit - s));
    Put("", 1);
    s = hit + 1;
  }
  prevText_ = text;
  prevLine_ = line;
}

void TLineWriter::TextLine(std::string_view bytes) {
  if (prevText_ != -1) Put(term_.data(), term_.size());
  Put(bytes.data(), bytes.size());
  prevText_ = -2;
}

void TLineWriter::Tail(std::string_view bytes) {
  Finish();
  Put(bytes.data(), bytes.size());
  prevText_ = -1;
}

// A line end the lines had is never dropped: the last line written gets one
// unless it is the last line of a text that had none.
void TLineWriter::Finish() {
  if (prevText_ == -2 ||
      (prevText_ >= 0 && prevLine_ < sources_[static_cast<size_t>(prevText_)].unterminatedFrom))
    Put(term_.data(), term_.size());
  prevText_ = -1;
  Flush();
}

namespace {

void WriteSide(TTextComparison& cmp, TSide side, TStream& stream) {
  TStreamCache& target = Pick(side, cmp.LeftCache(), cmp.RightCache());
  TStreamCache& other = Pick(Other(side), cmp.LeftCache(), cmp.RightCache());
  // Every line end written is the saved file's own style; a file that had
  // none takes the other side's, else LF.
  TLineWriter out(stream, SavedLineEnd({&target, &other}));
  const int left = out.AddText(cmp.LeftCache(), cmp.LeftLines());
  const int right = out.AddText(cmp.RightCache(), cmp.RightLines());
  const int own = side == TSide::Left ? left : right;
  const int32_t ownCount = Pick(side, cmp.LeftLines(), cmp.RightLines()).LineCount();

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
    if (line >= 0) out.Line(fromLeft ? left : right, line);
  }
  // An alignment that stopped early (cancelled, row limit) has rows for the
  // first lines only; the side's other lines are written as they were.
  for (int32_t line = lastOwn + 1; line < ownCount; ++line) out.Line(own, line);
  // The lines end at a ^Z, but the file does not: what follows it is kept.
  if (TStream* in = target.Stream(); in && target.CtrlZPos() >= 0) {
    out.Finish();
    in->Seek(static_cast<uint64_t>(target.CtrlZPos()));
    char block[4096];
    while (size_t got = in->Read(block, sizeof block)) out.Tail(std::string_view(block, got));
  }
  out.Finish();
}

}  // namespace

int SaveSide(TTextComparison& cmp, TSide side, TStream& stream) {
  try {
    WriteSide(cmp, side, stream);
  } catch (const TLineWriter::EFault& e) {
    return e.code;
  }
  return 0;
}

}  // namespace qv
