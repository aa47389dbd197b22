#include "text/core/StreamCache.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qv {

namespace {
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = 26;
}  // namespace

TStreamCache::TStreamCache() = default;
TStreamCache::~TStreamCache() = default;

bool TStreamCache::Open(TStream* stream) {
  stream_ = stream;
  chunks_.clear();
  slotOf_.clear();
  for (Slot& s : slots_) s.chunk = -1;
  if (static_cast<int>(slots_.size()) > cacheLimit_) slots_.resize(cacheLimit_);
  current_ = -1;
  curBuf_ = nullptr;
  curFirst_ = 0;
  curLast_ = -1;
  bytesTaken_ = 0;
  nextHandle_ = 0;
  foundTerm1_ = term1_ = kCR;
  foundTerm2_ = term2_ = kLF;
  flexible_ = Rules && Rules->FlexibleTerm();
  atEnd_ = stream == nullptr;
  return atEnd_;
}

int TStreamCache::TakeSlot() {
  if (static_cast<int>(slots_.size()) < cacheLimit_) {
    slots_.push_back({std::make_unique<char[]>(kChunkSize + 1), -1, 0});
    return static_cast<int>(slots_.size()) - 1;
  }
  int victim = 0;
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    if (slots_[i].chunk < 0) { victim = i; break; }
    if (slots_[i].used < slots_[victim].used) victim = i;
  }
  if (slots_[victim].chunk >= 0) slotOf_[slots_[victim].chunk] = -1;
  slots_[victim].chunk = -1;
  return victim;
}

void TStreamCache::MakeCurrent(int index, int slot) {
  const TChunkFrame& f = chunks_[index];
  slots_[slot].chunk = index;
  slots_[slot].used = ++useClock_;
  slotOf_[index] = slot;
  current_ = index;
  curBuf_ = slots_[slot].buf.get();
  curFirst_ = f.FirstHandle;
  curLast_ = f.LastHandle();
}

void TStreamCache::LoadNextChunk() {
  TChunkFrame f;
  f.StreamPos = bytesTaken_;
  int slot = TakeSlot();
  char* buf = slots_[slot].buf.get();
  stream_->Seek(f.StreamPos);
  size_t got = stream_->Read(buf, kChunkSize);
  ++chunkReads_;
  f.ByteCount = static_cast<int32_t>(got);
  atEnd_ = got < static_cast<size_t>(kChunkSize);

  if (chunks_.empty()) {
    const char* end = buf + got;
    const char* p = buf;
    while (p < end && *p != kCR && *p != kLF) ++p;
    if (p < end) {
      foundTerm1_ = *p;
      const char pair = *p == kCR ? kLF : kCR;
      char next = '\0';
      if (p + 1 < end) {
        next = p[1];
      } else if (!atEnd_) {
        // The first terminator is the chunk's last byte: whether it is a
        // pair shows only in the next byte.
        stream_->Seek(f.StreamPos + got);
        if (stream_->Read(&next, 1) != 1) next = '\0';
      }
      foundTerm2_ = next == pair ? pair : '\0';
    }
  }
  if (!flexible_) {
    term1_ = foundTerm1_;
    term2_ = foundTerm2_;
  }

  SplitResult r = SplitLines(buf, f.ByteCount, atEnd_, true);
  f.ByteCount = r.byteCount;
  f.HandleCount = r.handleCount;
  f.SplitTail = r.splitTail;
  f.LoadedAtEnd = atEnd_;
  bytesTaken_ += static_cast<uint32_t>(f.ByteCount);
  f.FirstHandle = chunks_.empty() ? 0 : chunks_.back().FirstHandle + chunks_.back().HandleCount;
  chunks_.push_back(f);
  slotOf_.push_back(-1);
  MakeCurrent(static_cast<int>(chunks_.size()) - 1, slot);
}

TStreamCache::SplitResult TStreamCache::SplitLines(char* buf, int32_t byteCount, bool& atEnd,
                                                     bool firstRead) const {
  const char t1 = term1_, t2 = term2_;
  const bool flex = flexible_;
  // Bytes that need a look: the terminators, NUL and ^Z.
  bool special[256] = {};
  special[static_cast<unsigned char>(t1)] = true;
  if (flex) special[static_cast<unsigned char>(t2)] = true;
  special[0] = true;
  special[static_cast<unsigned char>(kCtrlZ)] = true;

  int32_t kept = byteCount;
  const int32_t last = byteCount - 1;
  int32_t lastTerm = -1;
  bool keptBack = false;
  for (int32_t i = 0; i <= last; ++i) {
    const char c = buf[i];
    if (!special[static_cast<unsigned char>(c)]) continue;
    if (c == t1) {
      // Only a first read can end in the middle of a pair. A re-read chunk
      // ends where the first read cut it: after a whole terminator.
      if (i != last || t2 == '\0' || !firstRead) {
        buf[i] = '\0';
        lastTerm = i;
        if (t2 != '\0' && i < last && buf[i + 1] == t2) lastTerm = ++i;
      } else {
        keptBack = true;  // the pair may go on in the next chunk
      }
    } else if (flex && c == t2) {
      buf[i] = '\0';
      lastTerm = i;
    } else if (c == '\0') {
      buf[i] = t1;
    } else if (c == kCtrlZ) {
      kept = i;
      atEnd = true;
      keptBack = false;
      break;
    }
  }

  SplitResult r{kept, kept, false};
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
  char* buf = slots_[slot].buf.get();
  stream_->Seek(f.StreamPos);
  size_t got = stream_->Read(buf, static_cast<size_t>(f.ByteCount));
  ++chunkReads_;
  if (got != static_cast<size_t>(f.ByteCount)) throw EChunkError("Chunk Error 1");
  bool atEnd = f.LoadedAtEnd;
  SplitResult r = SplitLines(buf, f.ByteCount, atEnd, false);
  if (r.handleCount != f.HandleCount || r.byteCount != f.ByteCount) throw EChunkError("Chunk error 2");
  MakeCurrent(index, slot);
}

const char* TStreamCache::LinePtr(int32_t handle) {
  if (handle == -1) return nullptr;
  if (handle < curFirst_ || handle > curLast_) {
    int index = handle < 0 ? -1 : FindChunk(handle);
    if (index < 0) throw EChunkError("Chunk error 3");
    ReloadChunk(index);
  }
  return curBuf_ + (handle - curFirst_);
}

int32_t TStreamCache::NextLine() {
  if (!stream_) return -1;
  if (chunks_.empty() || chunks_.back().LastHandle() < nextHandle_) {
    if (atEnd_) return -1;
    LoadNextChunk();
    if (chunks_.back().LastHandle() < nextHandle_) return -1;
  }
  const int32_t start = nextHandle_;
  const char* p = LinePtr(start);
  nextHandle_ += static_cast<int32_t>(std::strlen(p)) + 1;
  if (nextHandle_ <= curLast_ && term2_ != '\0' && curBuf_[nextHandle_ - curFirst_] == term2_) ++nextHandle_;
  return start;
}

bool TStreamCache::ContinuesInNextChunk(int32_t handle) {
  const char* p = LinePtr(handle);
  if (!p) return false;
  const TChunkFrame& f = chunks_[current_];
  return f.SplitTail && handle + static_cast<int32_t>(std::strlen(p)) == f.LastHandle();
}

void TLineHandles::Clear() {
  blocks_.clear();
  count_ = 0;
  complete_ = false;
}

int32_t TLineHandles::Handle(int32_t index) {
  if (index < 0) return -1;
  while (index >= count_ && !complete_) {
    int32_t h = cache_->NextLine();
    if (h == -1) {
      complete_ = true;
      break;
    }
    if (count_ % kBlock == 0 && static_cast<size_t>(count_ / kBlock) == blocks_.size())
      blocks_.push_back(std::make_unique<int32_t[]>(kBlock));
    blocks_[count_ / kBlock][count_ % kBlock] = h;
    ++count_;
  }
  return index < count_ ? blocks_[index / kBlock][index % kBlock] : -1;
}

int32_t TLineHandles::LineCount() {
  Handle(std::numeric_limits<int32_t>::max());
  return count_;
}

}  // namespace qv
