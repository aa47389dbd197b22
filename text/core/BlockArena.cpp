#include "text/core/BlockArena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace qv {

void TBlockArena::Free::operator()(char* p) const { std::free(p); }

void* TBlockArena::Allocate(size_t bytes) {
  bytes = (bytes + 63) & ~size_t(63);
  if (bytes > kArenaBytes) throw std::bad_alloc();
  if (arena_ < arenas_.size() && used_ + bytes > kArenaBytes) {
    ++arena_;
    used_ = 0;
  }
  if (arena_ == arenas_.size()) {
    // Only a huge page needs its arena aligned to its size.
    const bool huge = !arenas_.empty();
    void* mem = std::aligned_alloc(huge ? kArenaBytes : 64, kArenaBytes);
    if (!mem) throw std::bad_alloc();
    // A huge page is zeroed whole at its first touch, which costs a small
    // text more than all its work: the first arena takes small pages as they
    // are touched, and only a side that needs more gets huge ones.
    if (huge) ::madvise(mem, kArenaBytes, MADV_HUGEPAGE);
    arenas_.emplace_back(static_cast<char*>(mem));
    used_ = 0;
  }
  char* p = arenas_[arena_].get() + used_;
  used_ += bytes;
  return p;
}

}  // namespace qv
