// One side's text, read in chunks of at most 200000 bytes and split into
// NUL-terminated lines in place. A line is named by its handle: the position
// of its first character in the handle space of its cache.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "rules/core/RulesObject.h"
#include "text/core/BlockArena.h"
#include "text/core/Streams.h"

namespace qv {

// "Chunk Error 1", "Chunk error 2", "Chunk error 3".
class EChunkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TChunkFrame {
  uint64_t StreamPos = 0;  // wider than the handles: the stream may be larger
  int32_t ByteCount = 0;
  int32_t FirstHandle = 0;
  int32_t HandleCount = 0;
  // How the chunk was split when first read, so a re-read splits it the same
  // way whatever has been read since.
  bool LoadedAtEnd = false;
  // The chunk's last line was cut at the chunk's end and goes on in the next
  // chunk (a line longer than a chunk).
  bool SplitTail = false;
  // The chunk's last line ends with the terminator that starts the next
  // chunk, which that chunk skips.
  bool EndedInNext = false;

  int32_t LastHandle() const { return FirstHandle + HandleCount - 1; }
};

class TStreamCache {
 public:
  static constexpr int32_t kChunkSize = 200000;
  // Buffer bytes past a full chunk: the added NUL and room for reading a
  // whole scan block at the end.
  static constexpr int32_t kBufferSlack = 64;
  // Chunk buffers kept per side. The alignment looks back up to the skew
  // tolerance, which may straddle a chunk boundary, and reads every line
  // again after counting them; keeping chunks split in memory spares
  // re-reading them. 1 keeps a single buffer.
  static constexpr int kDefaultCachedChunks = 320;  // about 64 MB

  TStreamCache();
  ~TStreamCache();
  TStreamCache(const TStreamCache&) = delete;
  TStreamCache& operator=(const TStreamCache&) = delete;

  // Decides line termination (FlexibleTerm) when the first chunk is read.
  const TRulesObject* Rules = nullptr;

  // Starts a new text; `stream` may be null (a side without a file).
  // Answers AtEnd.
  bool Open(TStream* stream);
  // Handle of the next line, -1 when there are no more.
  int32_t NextLine();
  // Up to `max` next line handles into `out`, as NextLine would give them;
  // answers how many (0 at the end).
  int32_t NextLines(int32_t* out, int32_t max);
  // The line's text, null for -1. Valid until a call on this cache makes a
  // chunk current that is not kept in memory.
  const char* LinePtr(int32_t handle) {
    if (handle >= curFirst_ && handle <= curLast_) return curBuf_ + (handle - curFirst_);
    return LinePtrSlow(handle);
  }

  // The bytes from the line at `from` up to the start of the line at `to`
  // when both lie in the chunk in hand (the lines between are held there one
  // after the other), else null.
  const char* SpanPtr(int32_t from, int32_t to) const {
    return from >= curFirst_ && from <= to && to <= curLast_ ? curBuf_ + (from - curFirst_) : nullptr;
  }
  // Splits lines by the same rule as `other`: the same bytes held between
  // two line starts then mean the same lines.
  bool SplitsLike(const TStreamCache& other) const {
    return term1_ == other.term1_ && term2_ == other.term2_ && flexible_ == other.flexible_;
  }

  TStream* Stream() const { return stream_; }
  bool AtEnd() const { return atEnd_; }
  char FoundTerm1() const { return foundTerm1_; }
  char FoundTerm2() const { return foundTerm2_; }
  // Stream offset of the ^Z that ended the text (the stream's last byte),
  // -1 when there was none.
  int64_t CtrlZPos() const { return ctrlZPos_; }
  char Term1() const { return term1_; }
  char Term2() const { return term2_; }
  // CR, LF and CR LF all end lines (the rules' FlexibleTerm when the text's
  // first chunk was read).
  bool Flexible() const { return flexible_; }
  const std::vector<TChunkFrame>& Chunks() const { return chunks_; }
  int CurrentChunk() const { return current_; }
  // Number of chunk reads so far, first reads and re-reads together.
  int64_t ChunkReads() const { return chunkReads_; }

  // True when the line at `handle` is the first part of a line that goes on
  // in the next chunk, so it has no terminator of its own.
  bool ContinuesInNextChunk(int32_t handle);
  // True when the line at `handle` is the rest of a line that began in the
  // previous chunk. Needs no chunk in memory.
  bool ContinuesPreviousLine(int32_t handle) const;
  // A CR or LF was met, so FoundTerm1 and FoundTerm2 are the text's own and
  // not the initial CR LF.
  bool TermFound() const { return termFound_; }
  // Once the text is read to its end: its last line has no terminator (the
  // text ends, or meets its ^Z, right after the line's last character).
  bool LastLineUnterminated() const;

  // How many chunk buffers are kept (at least 1). Lowering it stops the
  // cache from growing at once; buffers beyond it are given back at Open.
  void SetCachedChunks(int n) { cacheLimit_ = n < 1 ? 1 : n; }
  int CachedChunks() const { return cacheLimit_; }
  // Chunk buffers come from `pool` while it is in use (before the first read).
  void UsePool(TBlockPool* pool) { buffers_.UsePool(pool); }

 private:
  struct Slot {
    char* buf = nullptr;  // from buffers_
    int chunk = -1;
    uint64_t used = 0;
  };
  struct SplitResult {
    int32_t byteCount;
    int32_t handleCount;
    bool splitTail;
    int32_t lineStarts;  // entries written to `starts`
  };

  const char* LinePtrSlow(int32_t handle);
  void DecideTerminators(char first, char next);
  // Reads on from `pos` to the text's first CR or LF, without splitting.
  void LookAheadForTerminator(uint64_t pos);
  void LoadNextChunk();
  void ReloadChunk(int index);
  int TakeSlot();
  void MakeCurrent(int index, int slot);
  // `starts` (first reads only) receives where the chunk's lines start.
  SplitResult SplitLines(char* buf, int32_t byteCount, bool atEnd, int32_t* starts) const;
  int FindChunk(int32_t handle) const;

  TStream* stream_ = nullptr;
  bool atEnd_ = true;
  uint64_t bytesTaken_ = 0;
  int64_t ctrlZPos_ = -1;
  std::vector<TChunkFrame> chunks_;
  int current_ = -1;
  int32_t nextHandle_ = 0;
  int32_t curFirst_ = 0, curLast_ = -1;
  char* curBuf_ = nullptr;
  char foundTerm1_ = '\r', foundTerm2_ = '\n';
  char term1_ = '\r', term2_ = '\n';
  bool termFound_ = false;    // a CR or LF was met in the text
  bool lookedAhead_ = false;  // the text past the first chunk was searched for one
  bool splitTails_ = false;   // some chunk ends inside a line
  bool flexible_ = false;

  int cacheLimit_ = kDefaultCachedChunks;
  TBlockArena buffers_;
  std::vector<Slot> slots_;
  std::vector<int> slotOf_;  // per chunk, -1 when not in memory
  uint64_t useClock_ = 0;
  // Line starts of the last chunk read: in the buffers' arenas when they
  // draw on a pool, else in ownStarts_ (left to the next text this thread
  // indexes once this one is read).
  int32_t* starts_ = nullptr;
  int32_t startsCap_ = 0;
  std::unique_ptr<int32_t[]> ownStarts_;
  int32_t nStarts_ = 0;
  int32_t startPos_ = 0;
  int64_t chunkReads_ = 0;
};

// The lines of one side by number, in blocks of 8192 handles that never move.
class TLineHandles {
 public:
  static constexpr int32_t kBlock = 8192;

  explicit TLineHandles(TStreamCache* cache) : cache_(cache) {}
  // Blocks come from `pool` while it is in use (before the first line).
  void UsePool(TBlockPool* pool) { arena_.UsePool(pool); }
  void Clear();
  // Handle of 0-based line `index`, reading on as needed; -1 when the text
  // has fewer lines.
  int32_t Handle(int32_t index) {
    if (index >= 0 && index < count_) return blocks_[index / kBlock][index % kBlock];
    return HandleSlow(index);
  }
  // Reads to the end and answers the number of lines.
  int32_t LineCount();
  int32_t Count() const { return count_; }
  bool Complete() const { return complete_; }

 private:
  int32_t HandleSlow(int32_t index);

  TStreamCache* cache_;
  TBlockArena arena_;
  std::vector<int32_t*> blocks_;
  int32_t count_ = 0;
  bool complete_ = false;
};

}  // namespace qv
