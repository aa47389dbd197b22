#include "text/core/BlockArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace qv {

void TBlockArena::Free::operator()(char* p) const { std::free(p); }

void* TBlockArena::Allocate(size_t bytes) {
  bytes = (bytes + 63) & ~size_t(63);
  if (bytes > kArenaBytes) throw std::bad_alloc();
  if (arena_ < arenas_.size() && used_ + bytes > ArenaBytes(arena_)) {
    ++arena_;
    used_ = 0;
  }
  if (arena_ == arenas_.size()) {
    // A huge page is zeroed whole at its first touch, which costs a small
    // text more than all its work: the first arena is small and takes small
    // pages as they are touched, and only a side that needs more gets huge
    // ones. Only a huge page needs its arena aligned to its size.
    const bool huge = !arenas_.empty() || hugeFirst_;
    if (arenas_.empty()) firstBytes_ = huge ? kArenaBytes : std::max(kFirstArenaBytes, bytes);
    void* mem = std::aligned_alloc(huge ? kArenaBytes : 64, ArenaBytes(arena_));
    if (!mem) throw std::bad_alloc();
    if (huge) ::madvise(mem, kArenaBytes, MADV_HUGEPAGE);
    arenas_.emplace_back(static_cast<char*>(mem));
    used_ = 0;
  }
  char* p = arenas_[arena_].get() + used_;
  used_ += bytes;
  return p;
}

}  // namespace qv
