#include "merge/core/ThreeWayMerge.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/Errors.h"
#include "shell/core/Prompt.h"
#include "text/core/LineMatch.h"
#include "text/core/SaveSideFile.h"
#include "text/core/SideWriter.h"

namespace qv {

// Base lines [B0, B1) became side lines [S0, S1). A block only inserted or
// only deleted could as well lie a few lines up or down where the lines
// around it repeat its own (a blank line before an inserted block that ends
// in one): Lo and Hi are the base lines it could reach.
struct TThreeWayMerge::THunk {
  int32_t B0, B1, S0, S1;
  int32_t Lo = 0, Hi = 0;
};

// BASE on the left, one side on the right.
struct TThreeWayMerge::TAlignment {
  TMemoryStream ownBase, ownSide;  // for texts the merge keeps
  TStream* base = &ownBase;
  TStream* side = &ownSide;
  TTextComparison cmp;
};

namespace {

bool Unchanged(uint8_t kind) { return kind == lkMatch || kind == lkSimilar; }

// Texts smaller than this are aligned one after the other: a thread, and
// the fresh heap it allocates from, would cost more than it saves.
constexpr int64_t kParallelBytes = int64_t(2) << 20;

// Runs `second` on a thread of its own while `first` runs on this one, when
// `parallel` and the machine has more than one processor; the first
// exception either throws goes on.
template <class First, class Second>
void RunBoth(bool parallel, First first, Second second) {
  if (!parallel || std::thread::hardware_concurrency() < 2) {
    first();
    second();
    return;
  }
  std::exception_ptr failed;
  std::thread other([&] {
    try {
      second();
    } catch (...) {
      failed = std::current_exception();
    }
  });
  try {
    first();
  } catch (...) {
    other.join();
    throw;
  }
  other.join();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace

TThreeWayMerge::TThreeWayMerge()
    : local_(std::make_unique<TAlignment>()), remote_(std::make_unique<TAlignment>()) {}

TThreeWayMerge::~TThreeWayMerge() = default;

void TThreeWayMerge::SetTexts(std::string base, std::string local, std::string remote) {
  local_ = std::make_unique<TAlignment>();
  remote_ = std::make_unique<TAlignment>();
  remote_->ownBase.Data = base;
  local_->ownBase.Data = std::move(base);
  local_->ownSide.Data = std::move(local);
  remote_->ownSide.Data = std::move(remote);
  chunks_.clear();
}

void TThreeWayMerge::SetStreams(TStream& base, TStream& baseAgain, TStream& local, TStream& remote) {
  local_ = std::make_unique<TAlignment>();
  remote_ = std::make_unique<TAlignment>();
  local_->base = &base;
  remote_->base = &baseAgain;
  local_->side = &local;
  remote_->side = &remote;
  chunks_.clear();
}

int TThreeWayMerge::Merge() {
  chunks_.clear();
  for (TAlignment* a : {local_.get(), remote_.get()}) {
    a->cmp.Rules.Assign(Rules);
    a->cmp.MaxRows = MaxRows;
    a->cmp.SetLeftStream(a->base);
    a->cmp.SetRightStream(a->side);
  }
  // The two alignments share nothing, so large texts are aligned at once,
  // REMOTE's on a thread of its own. The row limit's warning goes through
  // the prompt, which only this thread may use: that alignment runs without
  // a limit, and its rows are held to it here. It may, since its texts are
  // indexed whole first, neither longer than the limit (a text longer than
  // the limit reaches it for sure and is aligned here as usual): at most
  // twice the limit's rows.
  const auto index = [](TAlignment& a) {
    const int32_t want = a.cmp.LinesWanted();
    a.cmp.LeftLines().Handle(want - 1);
    a.cmp.RightLines().Handle(want - 1);
  };
  int64_t bytes = 0;
  for (TStream* t : {local_->base, local_->side, remote_->side})
    bytes += std::max<int64_t>(KnownSize(*t), 0);
  const bool parallel = bytes >= kParallelBytes;
  RunBoth(
      parallel, [&] { index(*local_); }, [&] { index(*remote_); });
  TTextComparison& far = remote_->cmp;
  int rc = 0, remoteRc = 0;
  if (parallel &&
      (MaxRows <= 0 || (far.LeftLines().Count() <= MaxRows && far.RightLines().Count() <= MaxRows))) {
    far.MaxRows = 0;
    RunBoth(
        parallel, [&] { rc = local_->cmp.Compare(); }, [&] { remoteRc = far.Compare(); });
    far.MaxRows = MaxRows;
    if (rc == 0 && MaxRows > 0 && far.RowCount() > MaxRows) {
      ShowMessage(MsgKind::Warning, "Too many lines!", MsgButtons::OK);
      remoteRc = -1;
    }
  } else {
    rc = local_->cmp.Compare();
    if (rc == 0) remoteRc = far.Compare();
  }
  if (rc != 0 || remoteRc != 0) return -1;
  Combine(Hunks(local_->cmp), Hunks(remote_->cmp));
  return 0;
}

// The changes of one alignment: each stretch of rows that are not matching
// or similar pairs.
std::vector<TThreeWayMerge::THunk> TThreeWayMerge::Hunks(TTextComparison& cmp) {
  std::vector<THunk> hunks;
  int32_t b = 0, s = 0;
  bool open = false;
  const auto close = [&] {
    if (!open) return;
    hunks.back().B1 = b;
    hunks.back().S1 = s;
    open = false;
  };
  const auto row = [&](const TLineRow& r) {
    if (Unchanged(r.Kind)) {
      close();
      b = r.LeftLine + 1;
      s = r.RightLine + 1;
      return;
    }
    if (!open) {
      hunks.push_back({b, b, s, s});
      open = true;
    }
    if (r.LeftLine >= 0) b = r.LeftLine + 1;
    if (r.RightLine >= 0) s = r.RightLine + 1;
  };
  const int32_t rows = cmp.RowCount();
  for (int32_t i = 0; i < rows;) {
    int32_t n = 0;
    TLineRow first{};
    const TLineRow* span = cmp.RowSpan(i, n, first);
    if (n <= 0) {
      row(cmp.Row(i));
      ++i;
      continue;
    }
    if (span) {
      for (int32_t k = 0; k < n; ++k) row(span[k]);
    } else if (Unchanged(first.Kind) && first.LeftLine >= 0 && first.RightLine >= 0) {
      // A straight stretch of matching pairs: only its end counts.
      close();
      b = first.LeftLine + n;
      s = first.RightLine + n;
    } else {
      for (int32_t k = 0; k < n; ++k) row(cmp.Row(i + k));
    }
    i += n;
  }
  close();
  const int32_t baseCount = cmp.LeftLines().LineCount(), sideCount = cmp.RightLines().LineCount();
  // Lines past the last row (none after a whole alignment) are a change.
  if (b < baseCount || s < sideCount) hunks.push_back({b, baseCount, s, sideCount});

  // How far each inserted or deleted block could slide over matching pairs.
  const auto text = [&cmp](bool base, int32_t line) {
    TStreamCache& cache = base ? cmp.LeftCache() : cmp.RightCache();
    TLineHandles& lines = base ? cmp.LeftLines() : cmp.RightLines();
    return std::string(cache.LinePtr(lines.Handle(line)));
  };
  for (size_t k = 0; k < hunks.size(); ++k) {
    THunk& h = hunks[k];
    h.Lo = h.B0;
    h.Hi = h.B1;
    const bool inserted = h.B0 == h.B1, deleted = h.S0 == h.S1;
    if (inserted == deleted) continue;
    // The block's own lines: in the side for an insertion, in the base for
    // a deletion.
    const int32_t first = inserted ? h.S0 : h.B0, last = inserted ? h.S1 : h.B1;
    const int32_t floorB = k > 0 ? hunks[k - 1].B1 : 0, floorS = k > 0 ? hunks[k - 1].S1 : 0;
    const int32_t ceilB = k + 1 < hunks.size() ? hunks[k + 1].B0 : baseCount,
                  ceilS = k + 1 < hunks.size() ? hunks[k + 1].S0 : sideCount;
    // Up: the pair above is matching and its line is the block's last.
    for (int32_t up = 1; h.B0 - up >= floorB && h.S0 - up >= floorS; ++up) {
      if (text(deleted, first - up) != text(deleted, last - up)) break;
      h.Lo = h.B0 - up;
    }
    // Down: the pair below is matching and its line is the block's first.
    for (int32_t down = 0; h.B1 + down < ceilB && h.S1 + down < ceilS; ++down) {
      if (text(deleted, first + down) != text(deleted, last + down)) break;
      h.Hi = h.B1 + down + 1;
    }
  }
  return hunks;
}

// Whether the two sides' lines are the same but for minor differences.
bool TThreeWayMerge::SameLines(const TLineSpan& local, const TLineSpan& remote) {
  if (local.Count != remote.Count) return false;
  TStreamCache &lc = local_->cmp.RightCache(), &rc = remote_->cmp.RightCache();
  TLineHandles &ll = local_->cmp.RightLines(), &rl = remote_->cmp.RightLines();
  for (int32_t i = 0; i < local.Count; ++i) {
    int32_t weight;
    const TLineKind kind =
        CompareLineTexts(Rules, lc.LinePtr(ll.Handle(local.First + i)),
                         rc.LinePtr(rl.Handle(remote.First + i)), weight, lc.Term1(), rc.Term1());
    if (!Unchanged(kind)) return false;
  }
  return true;
}

// Changes of the two sides that overlap or touch on the base (one ends
// where the other begins, or both insert at one place) form one chunk:
// neither side saw the other's lines beside its own, as diff3 and git judge.
void TThreeWayMerge::Combine(const std::vector<THunk>& local, const std::vector<THunk>& remote) {
  const int32_t baseCount = local_->cmp.LeftLines().LineCount();
  constexpr int32_t kNone = std::numeric_limits<int32_t>::max();
  size_t i = 0, j = 0;
  int32_t b = 0, l = 0, r = 0;  // the next line of each text; l and r face b
  const auto unchanged = [&](int32_t to) {
    if (to <= b) return;
    const int32_t n = to - b;
    chunks_.push_back({TMergeKind::Unchanged, {b, n}, {l, n}, {r, n}, {}, {}});
    b = to;
    l += n;
    r += n;
  };
  while (i < local.size() || j < remote.size()) {
    // A block that could slide onto the other side's change counts as
    // touching it.
    const int32_t start = std::max(
        b, std::min(i < local.size() ? local[i].Lo : kNone, j < remote.size() ? remote[j].Lo : kNone));
    unchanged(start);
    int32_t end = start;
    const THunk *firstL = nullptr, *lastL = nullptr, *firstR = nullptr, *lastR = nullptr;
    for (bool grew = true; grew;) {
      grew = false;
      while (i < local.size() && local[i].Lo <= end) {
        if (!firstL) firstL = &local[i];
        lastL = &local[i];
        end = std::max(end, local[i].Hi);
        ++i;
        grew = true;
      }
      while (j < remote.size() && remote[j].Lo <= end) {
        if (!firstR) firstR = &remote[j];
        lastR = &remote[j];
        end = std::max(end, remote[j].Hi);
        ++j;
        grew = true;
      }
    }
    TMergeChunk c;
    c.Base = {start, end - start};
    // A side's lines for the chunk's base lines: its changes, and the base
    // lines around them that it kept.
    const auto span = [&](int32_t at, const THunk* last) -> TLineSpan {
      if (!last) return {at, end - start};
      return {at, last->S1 + (end - last->B1) - at};
    };
    c.Local = span(l, lastL);
    c.Remote = span(r, lastR);
    if (!firstR) c.Kind = TMergeKind::LocalOnly;
    else if (!firstL) c.Kind = TMergeKind::RemoteOnly;
    else if (SameLines(c.Local, c.Remote)) c.Kind = TMergeKind::BothSame;
    else c.Kind = TMergeKind::Conflict;
    b = end;
    l = c.Local.End();
    r = c.Remote.End();
    chunks_.push_back(std::move(c));
  }
  unchanged(baseCount);
}

int32_t TThreeWayMerge::ConflictCount() const {
  return static_cast<int32_t>(std::count_if(chunks_.begin(), chunks_.end(), [](const TMergeChunk& c) {
    return c.Kind == TMergeKind::Conflict;
  }));
}

int32_t TThreeWayMerge::UnresolvedCount() const {
  return static_cast<int32_t>(std::count_if(chunks_.begin(), chunks_.end(), [](const TMergeChunk& c) {
    return c.Kind == TMergeKind::Conflict && c.Resolution == TMergeResolution::Unresolved;
  }));
}

TMergeChunk& TThreeWayMerge::ConflictAt(size_t chunk) {
  if (chunk >= chunks_.size() || chunks_[chunk].Kind != TMergeKind::Conflict)
    throw std::out_of_range("No conflict at chunk " + std::to_string(chunk));
  return chunks_[chunk];
}

void TThreeWayMerge::Resolve(size_t chunk, TMergeResolution how) {
  TMergeChunk& c = ConflictAt(chunk);
  c.Resolution = how;
  if (how != TMergeResolution::Edited) c.Lines.clear();
}

void TThreeWayMerge::ResolveWith(size_t chunk, std::vector<std::string> lines) {
  TMergeChunk& c = ConflictAt(chunk);
  c.Resolution = TMergeResolution::Edited;
  c.Lines = std::move(lines);
}

int32_t TThreeWayMerge::LineCount(TMergeText text) {
  switch (text) {
    case TMergeText::Base: return local_->cmp.LeftLines().LineCount();
    case TMergeText::Local: return local_->cmp.RightLines().LineCount();
    case TMergeText::Remote: return remote_->cmp.RightLines().LineCount();
  }
  return 0;
}

std::string TThreeWayMerge::Line(TMergeText text, int32_t line) {
  TTextComparison& cmp = text == TMergeText::Remote ? remote_->cmp : local_->cmp;
  TStreamCache& cache = text == TMergeText::Base ? cmp.LeftCache() : cmp.RightCache();
  TLineHandles& lines = text == TMergeText::Base ? cmp.LeftLines() : cmp.RightLines();
  std::string s = cache.LinePtr(lines.Handle(line));
  std::replace(s.begin(), s.end(), cache.Term1(), '\0');
  return s;
}

std::string TThreeWayMerge::LineEnd() {
  return SavedLineEnd({&local_->cmp.RightCache(), &remote_->cmp.RightCache(), &local_->cmp.LeftCache()});
}

namespace {
// The texts' numbers in the line writer.
constexpr int kBase = 0, kLocal = 1, kRemote = 2;
}  // namespace

void TThreeWayMerge::WriteChunk(TLineWriter& out, const TMergeChunk& c, const TMergeLabels& labels) {
  const auto lines = [&out](int text, const TLineSpan& s) {
    for (int32_t k = 0; k < s.Count; ++k) out.Line(text, s.First + k);
  };
  const auto marker = [&out](const char* sign, const std::string& label) {
    out.TextLine(label.empty() ? std::string(sign) : std::string(sign) + " " + label);
  };
  switch (c.Kind) {
    case TMergeKind::Unchanged: {
      // Each line as the side that edited it has it (an edit the rules call
      // minor, or a final line end added or dropped); LOCAL's when both did.
      TStreamCache &bc = local_->cmp.LeftCache(), &lc = local_->cmp.RightCache();
      TLineHandles &bl = local_->cmp.LeftLines(), &ll = local_->cmp.RightLines();
      TStreamCache& rc = remote_->cmp.RightCache();
      TLineHandles& rl = remote_->cmp.RightLines();
      const bool sameTerm = bc.Term1() == lc.Term1() && bc.Term1() == rc.Term1();
      const int32_t baseLast = bl.LineCount() - 1, localLast = ll.LineCount() - 1,
                    remoteLast = rl.LineCount() - 1;
      const auto open = [](TStreamCache& cache, int32_t line, int32_t last) {
        return line == last && cache.LastLineUnterminated();
      };
      for (int32_t k = 0; k < c.Base.Count; ++k) {
        const int32_t bi = c.Base.First + k, li = c.Local.First + k, ri = c.Remote.First + k;
        bool localSame, remoteSame;
        if (sameTerm) {
          const char* base = bc.LinePtr(bl.Handle(bi));
          localSame = std::strcmp(base, lc.LinePtr(ll.Handle(li))) == 0;
          remoteSame = std::strcmp(base, rc.LinePtr(rl.Handle(ri))) == 0;
        } else {
          const std::string base = Line(TMergeText::Base, bi);
          localSame = base == Line(TMergeText::Local, li);
          remoteSame = base == Line(TMergeText::Remote, ri);
        }
        const bool baseOpen = open(bc, bi, baseLast);
        localSame = localSame && baseOpen == open(lc, li, localLast);
        remoteSame = remoteSame && baseOpen == open(rc, ri, remoteLast);
        if (localSame && !remoteSame) out.Line(kRemote, ri);
        else out.Line(kLocal, li);
      }
      break;
    }
    case TMergeKind::LocalOnly:
    case TMergeKind::BothSame: lines(kLocal, c.Local); break;
    case TMergeKind::RemoteOnly: lines(kRemote, c.Remote); break;
    case TMergeKind::Conflict:
      switch (c.Resolution) {
        case TMergeResolution::Unresolved:
          marker("<<<<<<<", labels.Local);
          lines(kLocal, c.Local);
          marker("|||||||", labels.Base);
          lines(kBase, c.Base);
          marker("=======", "");
          lines(kRemote, c.Remote);
          marker(">>>>>>>", labels.Remote);
          break;
        case TMergeResolution::Local: lines(kLocal, c.Local); break;
        case TMergeResolution::Remote: lines(kRemote, c.Remote); break;
        case TMergeResolution::LocalThenRemote:
          lines(kLocal, c.Local);
          lines(kRemote, c.Remote);
          break;
        case TMergeResolution::RemoteThenLocal:
          lines(kRemote, c.Remote);
          lines(kLocal, c.Local);
          break;
        case TMergeResolution::Edited:
          for (const std::string& s : c.Lines) out.TextLine(s);
          break;
      }
      break;
  }
}

int TThreeWayMerge::Write(TStream& stream, const TMergeLabels& labels) {
  try {
    TLineWriter out(stream, LineEnd());
    out.AddText(local_->cmp.LeftCache(), local_->cmp.LeftLines());      // kBase
    out.AddText(local_->cmp.RightCache(), local_->cmp.RightLines());    // kLocal
    out.AddText(remote_->cmp.RightCache(), remote_->cmp.RightLines());  // kRemote
    for (const TMergeChunk& c : chunks_) WriteChunk(out, c, labels);
    out.Finish();
  } catch (const TLineWriter::EFault& e) {
    return e.code;
  }
  return 0;
}

int TThreeWayMerge::WriteFile(const std::string& path, const TMergeLabels& labels,
                              const platform::TReplaceOptions& options) {
  return ReplaceWithStream(
      path, [&](TFileStream& out) { return Write(out, labels); }, options);
}

std::string TThreeWayMerge::MergedText(const TMergeLabels& labels) {
  TMemoryStream out;
  if (int code = Write(out, labels))
    throw std::runtime_error("Merged text not written: code " + std::to_string(code));
  return std::move(out.Data);
}

}  // namespace qv
