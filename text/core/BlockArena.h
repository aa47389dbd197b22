// Memory for the engine's large fixed-size blocks (chunk buffers, line
// handles, result rows), carved from 2 MiB arenas. Past the first, the kernel
// may back them with huge pages: one page fault per arena instead of
// hundreds. Blocks never move; they are given back all at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qv {

class TBlockArena {
 public:
  static constexpr size_t kArenaBytes = size_t(2) << 20;

  // `bytes` (at most kArenaBytes), aligned to 64; throws std::bad_alloc.
  void* Allocate(size_t bytes);
  // Every block given out becomes free; the arenas are kept for reuse.
  void Reset() {
    arena_ = 0;
    used_ = 0;
  }
  // Gives the arenas back to the system.
  void Release() {
    arenas_.clear();
    Reset();
  }

 private:
  struct Free {
    void operator()(char* p) const;
  };
  std::vector<std::unique_ptr<char, Free>> arenas_;
  size_t arena_ = 0;  // arena being carved
  size_t used_ = 0;   // bytes of it given out
};

}  // namespace qv
