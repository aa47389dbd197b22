#include "text/core/StreamCache.h"

#include "platform/Cpu.h"
#include "text/core/SplitScan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = 26;

// The line-start table of a text indexed to its end, kept for the next text
// this thread indexes (the other side of a comparison): its pages are in
// memory already, where a fresh table faults in a page per 1,024 lines.
thread_local std::unique_ptr<int32_t[]> tSpareStarts;

// The first CR or LF of p[0..n), null when there is none.
const char* FirstLineEnd(const char* p, size_t n) {
  const void* cr = std::memchr(p, kCR, n);
  const size_t before = cr ? static_cast<size_t>(static_cast<const char*>(cr) - p) : n;
  const void* lf = std::memchr(p, kLF, before);
  return static_cast<const char*>(lf ? lf : cr);
}
}  // namespace

TStreamCache::TStreamCache() = default;
TStreamCache::~TStreamCache() = default;

bool TStreamCache::Open(TStream* stream) {
  stream_ = stream;
  chunks_.clear();
  slotOf_.clear();
  nStarts_ = 0;
  startPos_ = 0;
  for (Slot& s : slots_) s.chunk = -1;
  if (static_cast<int>(slots_.size()) > cacheLimit_) {
    slots_.clear();
    buffers_.Release();
    if (starts_ != ownStarts_.get()) {
      starts_ = nullptr;  // it was in the buffers' arenas
      startsCap_ = 0;
    }
  }
  current_ = -1;
  curBuf_ = nullptr;
  curFirst_ = 0;
  curLast_ = -1;
  bytesTaken_ = 0;
  ctrlZPos_ = -1;
  nextHandle_ = 0;
  foundTerm1_ = term1_ = kCR;
  foundTerm2_ = term2_ = kLF;
  termFound_ = false;
  lookedAhead_ = false;
  splitTails_ = false;
  atEnd_ = stream == nullptr;
  return atEnd_;
}

int TStreamCache::TakeSlot() {
  // A buffer an earlier text left is taken before a new one is made.
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
    if (slots_[i].chunk < 0) return i;
  if (static_cast<int>(slots_.size()) < cacheLimit_) {
    char* buf = static_cast<char*>(buffers_.Allocate(kChunkSize + kBufferSlack));
    slots_.push_back({buf, -1, 0});
    return static_cast<int>(slots_.size()) - 1;
  }
  int victim = 0;
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    if (slots_[i].chunk < 0) {
      victim = i;
      break;
    }
    if (slots_[i].used < slots_[victim].used) victim = i;
  }
  if (slots_[victim].chunk >= 0) slotOf_[slots_[victim].chunk] = -1;
  if (slots_[victim].chunk == current_ && current_ >= 0) {
    // Its buffer is about to be overwritten: nothing is current until the
    // new chunk is in.
    current_ = -1;
    curBuf_ = nullptr;
    curFirst_ = 0;
    curLast_ = -1;
  }
  slots_[victim].chunk = -1;
  return victim;
}

void TStreamCache::MakeCurrent(int index, int slot) {
  const TChunkFrame& f = chunks_[index];
  slots_[slot].chunk = index;
  slots_[slot].used = ++useClock_;
  slotOf_[index] = slot;
  current_ = index;
  curBuf_ = slots_[slot].buf;
  curFirst_ = f.FirstHandle;
  curLast_ = f.LastHandle();
}

void TStreamCache::DecideTerminators(char first, char next) {
  termFound_ = true;
  foundTerm1_ = first;
  const char pair = first == kCR ? kLF : kCR;
  foundTerm2_ = next == pair ? pair : '\0';
  if (!flexible_) {
    term1_ = foundTerm1_;
    term2_ = foundTerm2_;
  }
}

void TStreamCache::LookAheadForTerminator(uint64_t pos) {
  // Done once a text: a text without any line end would otherwise be read
  // to its end again for every chunk.
  lookedAhead_ = true;
  std::vector<char> block(1 << 16);
  for (;;) {
    stream_->Seek(pos);
    const size_t got = stream_->Read(block.data(), block.size());
    if (const char* end = FirstLineEnd(block.data(), got)) {
      const size_t i = static_cast<size_t>(end - block.data());
      char next = '\0';
      if (i + 1 < got) {
        next = block[i + 1];
      } else {
        stream_->Seek(pos + got);
        if (stream_->Read(&next, 1) != 1) next = '\0';
      }
      DecideTerminators(*end, next);
      return;
    }
    if (got < block.size()) return;
    pos += got;
  }
}

void TStreamCache::LoadNextChunk() {
  // Handles are 32-bit: a text must end before they run out.
  const int64_t nextFirst =
      chunks_.empty() ? 0 : int64_t(chunks_.back().FirstHandle) + chunks_.back().HandleCount;
  if (nextFirst + kChunkSize + 1 > INT32_MAX) throw EStreamError("Text too large", EFBIG);
  TChunkFrame f;
  // A line cut at the previous chunk's end is ended by a terminator that
  // starts this chunk; it must not also end an empty line of its own.
  if (!chunks_.empty() && chunks_.back().SplitTail) {
    char peek[2];
    stream_->Seek(bytesTaken_);
    const size_t n = stream_->Read(peek, sizeof peek);
    if (!termFound_ && n > 0 && (peek[0] == kCR || peek[0] == kLF)) {
      DecideTerminators(peek[0], n > 1 ? peek[1] : '\0');
    }
    size_t skip = 0;
    if (n > 0 && peek[0] == term1_) {
      skip = (term2_ != '\0' && n > 1 && peek[1] == term2_) ? 2 : 1;
    } else if (n > 0 && flexible_ && peek[0] == term2_) {
      skip = 1;
    }
    if (skip > 0) {
      chunks_.back().SplitTail = false;
      chunks_.back().EndedInNext = true;
      bytesTaken_ += skip;
    }
  }
  f.StreamPos = bytesTaken_;
  int slot = TakeSlot();
  char* buf = slots_[slot].buf;
  stream_->Seek(f.StreamPos);
  size_t got = stream_->Read(buf, kChunkSize);
  ++chunkReads_;
  atEnd_ = got < static_cast<size_t>(kChunkSize);
  // A ^Z ends the text only as the stream's last byte (the old end-of-file
  // marker); anywhere else it is an ordinary byte.
  if (got > 0 && buf[got - 1] == kCtrlZ) {
    char more;
    if (!atEnd_) {
      stream_->Seek(f.StreamPos + got);
      atEnd_ = stream_->Read(&more, 1) == 0;
    }
    if (atEnd_) {
      --got;
      ctrlZPos_ = static_cast<int64_t>(f.StreamPos + got);
    }
  }
  f.ByteCount = static_cast<int32_t>(got);

  // The rules may be set after Open; the first chunk fixes them for the text.
  if (chunks_.empty()) flexible_ = Rules && Rules->FlexibleTerm();
  // The first line end of the text decides its style before anything is
  // split, even when it lies past the first chunk (a long first line): the
  // byte that stands for NUL in line texts is then the same in every chunk.
  if (!termFound_) {
    const char* end = buf + got;
    if (const char* p = FirstLineEnd(buf, got)) {
      char next = '\0';
      if (p + 1 < end) {
        next = p[1];
      } else if (!atEnd_) {
        // The first terminator is the chunk's last byte: whether it is a
        // pair shows only in the next byte.
        stream_->Seek(f.StreamPos + got);
        if (stream_->Read(&next, 1) != 1) next = '\0';
      }
      DecideTerminators(*p, next);
    } else if (!atEnd_ && !lookedAhead_ && std::memchr(buf, '\0', got)) {
      // Without a CR, LF or NUL the chunk splits the same under any style,
      // so only a NUL makes the choice needed now.
      LookAheadForTerminator(f.StreamPos + got);
    }
  }

  // A start for the first line and one per terminator. Not cleared: only
  // entries the split writes are read.
  const int32_t need = f.ByteCount + 2 + split::kStartsSlack;
  if (startsCap_ < need) {
    if (!ownStarts_ && tSpareStarts) ownStarts_ = std::move(tSpareStarts);
    if (!ownStarts_ && buffers_.Pooled()) {
      // Beside the chunk buffers in the pool's huge pages, sized to this
      // chunk (only the first chunk of a text of several is full); a later
      // larger text takes a full one, so the arenas hold two at most.
      const int32_t cap = startsCap_ > 0 ? kChunkSize + 2 + split::kStartsSlack : need;
      starts_ = static_cast<int32_t*>(buffers_.Allocate(size_t(cap) * sizeof(int32_t)));
      startsCap_ = cap;
    } else {
      if (!ownStarts_) ownStarts_.reset(new int32_t[kChunkSize + 2 + split::kStartsSlack]);
      starts_ = ownStarts_.get();
      startsCap_ = kChunkSize + 2 + split::kStartsSlack;
    }
  }
  SplitResult r = SplitLines(buf, f.ByteCount, atEnd_, starts_);
  nStarts_ = r.lineStarts;
  startPos_ = 0;
  f.ByteCount = r.byteCount;
  f.HandleCount = r.handleCount;
  f.SplitTail = r.splitTail;
  splitTails_ = splitTails_ || r.splitTail;
  f.LoadedAtEnd = atEnd_;
  bytesTaken_ += static_cast<uint64_t>(f.ByteCount);
  f.FirstHandle = chunks_.empty() ? 0 : chunks_.back().FirstHandle + chunks_.back().HandleCount;
  chunks_.push_back(f);
  slotOf_.push_back(-1);
  MakeCurrent(static_cast<int>(chunks_.size()) - 1, slot);
}

TStreamCache::SplitResult TStreamCache::SplitLines(char* buf, int32_t byteCount, bool atEnd,
                                                   int32_t* starts) const {
  const split::Terms terms{term1_, term2_, flexible_, starts != nullptr};
  split::State st;
#if defined(QV_SPLIT_AVX2)
  static const bool avx2 = platform::HasAvx2();
  if (avx2) {
    split::ChunkAvx2(buf, byteCount, terms, starts, st);
  } else
#endif
  {
#if defined(__SSE2__)
    const split::Sse2Scan scan(term1_, flexible_ ? term2_ : term1_, '\0');
#else
    const split::PlainScan scan(term1_, flexible_ ? term2_ : term1_, '\0');
#endif
    split::Chunk(scan, buf, byteCount, terms, starts, st);
  }
  int32_t kept = st.kept;
  const int32_t lastTerm = st.lastTerm;
  const bool keptBack = st.keptBack;

  SplitResult r{kept, kept, false, 0};
  if (kept - 1 > lastTerm) {
    if (atEnd && keptBack) {
      buf[kept - 1] = '\0';
    } else if (atEnd) {
      buf[kept] = '\0';
      r.handleCount = kept + 1;
    } else if (lastTerm < 0) {
      // A line longer than a chunk: this piece ends here and the rest follows
      // in the next chunk. A kept-back terminator is read again there rather
      // than left inside the text.
      if (keptBack) r.byteCount = --kept;
      buf[kept] = '\0';
      r.handleCount = kept + 1;
      r.splitTail = true;
    } else {
      r.byteCount = r.handleCount = lastTerm + 1;
    }
  }
  if (starts) {
    int32_t n = st.nStarts;
    while (n > 0 && starts[n - 1] >= r.handleCount) --n;
    r.lineStarts = n;
  }
  return r;
}

int TStreamCache::FindChunk(int32_t handle) const {
  auto it = std::lower_bound(chunks_.begin(), chunks_.end(), handle,
                             [](const TChunkFrame& f, int32_t h) { return f.LastHandle() < h; });
  return it == chunks_.end() ? -1 : static_cast<int>(it - chunks_.begin());
}

void TStreamCache::ReloadChunk(int index) {
  if (int s = slotOf_[index]; s >= 0) {
    MakeCurrent(index, s);
    return;
  }
  TChunkFrame& f = chunks_[index];
  int slot = TakeSlot();
  char* buf = slots_[slot].buf;
  stream_->Seek(f.StreamPos);
  size_t got = stream_->Read(buf, static_cast<size_t>(f.ByteCount));
  ++chunkReads_;
  if (got != static_cast<size_t>(f.ByteCount)) throw EChunkError("Chunk Error 1");
  bool atEnd = f.LoadedAtEnd;
  SplitResult r = SplitLines(buf, f.ByteCount, atEnd, nullptr);
  if (r.handleCount != f.HandleCount || r.byteCount != f.ByteCount) throw EChunkError("Chunk error 2");
  MakeCurrent(index, slot);
}

const char* TStreamCache::LinePtrSlow(int32_t handle) {
  if (handle == -1) return nullptr;
  int index = handle < 0 ? -1 : FindChunk(handle);
  if (index < 0) throw EChunkError("Chunk error 3");
  ReloadChunk(index);
  return curBuf_ + (handle - curFirst_);
}

int32_t TStreamCache::NextLine() {
  if (!stream_) return -1;
  if (chunks_.empty() || chunks_.back().LastHandle() < nextHandle_) {
    if (atEnd_) return -1;
    LoadNextChunk();
    if (chunks_.back().LastHandle() < nextHandle_) return -1;
  }
  // The split of the chunk being indexed noted where its lines start.
  if (startPos_ < nStarts_) {
    const TChunkFrame& f = chunks_.back();
    const int32_t start = f.FirstHandle + starts_[startPos_++];
    nextHandle_ =
        startPos_ < nStarts_ ? f.FirstHandle + starts_[startPos_] : f.FirstHandle + f.HandleCount;
    return start;
  }
  const int32_t start = nextHandle_;
  const char* p = LinePtr(start);
  nextHandle_ += static_cast<int32_t>(std::strlen(p)) + 1;
  if (nextHandle_ <= curLast_ && term2_ != '\0' && curBuf_[nextHandle_ - curFirst_] == term2_)
    ++nextHandle_;
  return start;
}

int32_t TStreamCache::NextLines(int32_t* out, int32_t max) {
  if (max <= 0) return 0;
  if (startPos_ < nStarts_) {
    const TChunkFrame& f = chunks_.back();
    const int32_t n = static_cast<int32_t>(std::min<int32_t>(max, nStarts_ - startPos_));
    // In locals, so the copy is not read again through `out` at each step.
    const int32_t first = f.FirstHandle;
    const int32_t* from = starts_ + startPos_;
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i add = _mm_set1_epi32(first);
    for (; k + 4 <= n; k += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                       _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)), add));
#endif
    for (; k < n; ++k) out[k] = first + from[k];
    startPos_ += n;
    nextHandle_ =
        startPos_ < nStarts_ ? f.FirstHandle + starts_[startPos_] : f.FirstHandle + f.HandleCount;
    // The last chunk's starts are all taken: the table is not read again.
    if (startPos_ == nStarts_ && atEnd_ && !tSpareStarts && ownStarts_ && starts_ == ownStarts_.get()) {
      tSpareStarts = std::move(ownStarts_);
      starts_ = nullptr;
      startsCap_ = 0;
    }
    return n;
  }
  const int32_t h = NextLine();
  if (h == -1) return 0;
  out[0] = h;
  return 1;
}

bool TStreamCache::ContinuesInNextChunk(int32_t handle) {
  const char* p = LinePtr(handle);
  if (!p) return false;
  const TChunkFrame& f = chunks_[current_];
  return f.SplitTail && handle + static_cast<int32_t>(std::strlen(p)) == f.LastHandle();
}

bool TStreamCache::ContinuesPreviousLine(int32_t handle) const {
  if (!splitTails_) return false;  // the common case: no line is that long
  const int index = handle < 0 ? -1 : FindChunk(handle);
  return index > 0 && chunks_[index].FirstHandle == handle && chunks_[index - 1].SplitTail;
}

bool TStreamCache::LastLineUnterminated() const {
  // Only the last chunk can be empty; a NUL added after the last line (an
  // unterminated tail, or a piece cut at a chunk end that nothing followed)
  // shows as one handle more than the bytes.
  for (auto f = chunks_.rbegin(); f != chunks_.rend(); ++f)
    if (f->HandleCount > 0) return f->HandleCount > f->ByteCount && !f->EndedInNext;
  return false;
}

void TLineHandles::Clear() {
  blocks_.clear();
  arena_.Reset();
  count_ = 0;
  complete_ = false;
}

int32_t TLineHandles::HandleSlow(int32_t index) {
  if (index < 0) return -1;
  while (index >= count_ && !complete_) {
    if (count_ % kBlock == 0 && static_cast<size_t>(count_ / kBlock) == blocks_.size())
      blocks_.push_back(static_cast<int32_t*>(arena_.Allocate(kBlock * sizeof(int32_t))));
    const int64_t want = std::min<int64_t>(kBlock - count_ % kBlock, int64_t(index) - count_ + 1);
    const int32_t got =
        cache_->NextLines(&blocks_[count_ / kBlock][count_ % kBlock], static_cast<int32_t>(want));
    if (got == 0) complete_ = true;
    count_ += got;
  }
  return index < count_ ? blocks_[index / kBlock][index % kBlock] : -1;
}

int32_t TLineHandles::LineCount() {
  Handle(std::numeric_limits<int32_t>::max());
  return count_;
}

}  // namespace qv
