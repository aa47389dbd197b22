// Memory for the engine's large fixed-size blocks (chunk buffers, line
// handles, result rows), carved from arenas. Past a small first one they are
// of 2 MiB, which the kernel may back with huge pages: one page fault per
// arena instead of hundreds. Blocks never move; they are given back all at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qv {

class TBlockArena {
 public:
  static constexpr size_t kArenaBytes = size_t(2) << 20;
  // The first arena, of small pages: about as much as zeroing one huge page
  // costs in small page faults.
  static constexpr size_t kFirstArenaBytes = size_t(512) << 10;

  // Worth a huge page from the first arena on: past this many bytes, small
  // page faults cost more than zeroing one huge page.
  static constexpr size_t kHugeFromBytes = size_t(256) << 10;

  // `bytes` (at most kArenaBytes), aligned to 64; throws std::bad_alloc.
  void* Allocate(size_t bytes);
  // The caller will need about `bytes` in all: before the first arena is
  // made, enough of them makes even that one of huge pages.
  void ExpectBytes(size_t bytes) {
    if (arenas_.empty() && bytes >= kHugeFromBytes) hugeFirst_ = true;
  }
  // Every block given out becomes free; the arenas are kept for reuse.
  void Reset() {
    arena_ = 0;
    used_ = 0;
  }
  // Gives the arenas back to the system.
  void Release() {
    arenas_.clear();
    hugeFirst_ = false;
    Reset();
  }

 private:
  struct Free {
    void operator()(char* p) const;
  };
  size_t ArenaBytes(size_t arena) const { return arena == 0 ? firstBytes_ : kArenaBytes; }

  std::vector<std::unique_ptr<char, Free>> arenas_;
  size_t firstBytes_ = kFirstArenaBytes;
  bool hugeFirst_ = false;
  size_t arena_ = 0;  // arena being carved
  size_t used_ = 0;   // bytes of it given out
};

}  // namespace qv
