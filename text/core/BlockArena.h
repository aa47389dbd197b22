// Memory for the engine's large fixed-size blocks (chunk buffers, line
// handles, result rows), carved from arenas. Past a small first one they are
// of 2 MiB, which the kernel may back with huge pages: one page fault per
// arena instead of hundreds. Blocks never move; they are given back all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

// Pieces of 2 MiB regions that the kernel may back with huge pages, shared
// by the block arenas of one comparison: the chunk buffers, line handles and
// rows of both texts then lie together in a few huge pages, where each arena
// would fault in small pages of its own (on a virtual machine a small page
// fault costs about as much as zeroing 64 KiB). Outlives its arenas.
class TBlockPool {
 public:
  // From this many bytes expected on, the arenas take their memory here:
  // less touches fewer small pages than zeroing a huge page costs.
  static constexpr uint64_t kUseFromBytes = uint64_t(256) << 10;

  TBlockPool() = default;
  TBlockPool(const TBlockPool&) = delete;
  TBlockPool& operator=(const TBlockPool&) = delete;

  // The comparison will touch about `bytes` of memory in all.
  void Expect(uint64_t bytes) { expected_ = bytes; }
  bool InUse() const { return expected_ >= kUseFromBytes; }
  // A piece of `bytes` (a multiple of 64, at most 2 MiB); throws std::bad_alloc.
  char* Take(size_t bytes);
  // A piece from Take that may be taken again by a Take of the same size.
  void Give(char* piece, size_t bytes) { free_.emplace_back(piece, bytes); }
  // Bytes of the regions made so far.
  size_t RegionBytes() const;

 private:
  struct Free {
    void operator()(char* p) const;
  };
  std::vector<std::unique_ptr<char, Free>> regions_;
  size_t used_ = 0;  // of the last region
  std::vector<std::pair<char*, size_t>> free_;
  uint64_t expected_ = 0;
};

class TBlockArena {
 public:
  static constexpr size_t kArenaBytes = size_t(2) << 20;
  // The first arena, of small pages: about as much as zeroing one huge page
  // costs in small page faults.
  static constexpr size_t kFirstArenaBytes = size_t(512) << 10;

  // Worth a huge page from the first arena on: past this many bytes, small
  // page faults cost more than zeroing one huge page.
  static constexpr size_t kHugeFromBytes = size_t(256) << 10;

  // Arenas taken from a pool in use are pieces of this size (9 blocks of
  // line handles, 3 of rows), or of the block when it is half as large.
  static constexpr size_t kPieceBytes = 9 * 32768;

  TBlockArena() = default;
  ~TBlockArena() { Release(); }
  TBlockArena(const TBlockArena&) = delete;
  TBlockArena& operator=(const TBlockArena&) = delete;

  // `bytes` (at most kArenaBytes), aligned to 64; throws std::bad_alloc.
  void* Allocate(size_t bytes);
  // The caller will need about `bytes` in all: before the first arena is
  // made, enough of them makes even that one of huge pages.
  void ExpectBytes(size_t bytes) {
    if (arenas_.empty() && bytes >= kHugeFromBytes) hugeFirst_ = true;
  }
  // Arenas made from now on come from `pool` while it is in use.
  void UsePool(TBlockPool* pool) { pool_ = pool; }
  bool Pooled() const { return pool_ && pool_->InUse(); }
  // Every block given out becomes free; the arenas are kept for reuse.
  void Reset() {
    arena_ = 0;
    used_ = 0;
  }
  // Gives the arenas back to the system, or to the pool they came from.
  void Release();

 private:
  struct Arena {
    char* mem;
    size_t bytes;
    bool pooled;
  };

  TBlockPool* pool_ = nullptr;
  std::vector<Arena> arenas_;
  bool hugeFirst_ = false;
  size_t arena_ = 0;  // arena being carved
  size_t used_ = 0;   // bytes of it given out
};

}  // namespace qv
