#include "text/core/BlockArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace qv {

namespace {

// Only a huge page needs its region aligned to its size.
char* NewRegion(size_t bytes, bool huge) {
  void* mem = std::aligned_alloc(huge ? TBlockArena::kArenaBytes : 64, bytes);
  if (!mem) throw std::bad_alloc();
  if (huge) ::madvise(mem, bytes, MADV_HUGEPAGE);
  return static_cast<char*>(mem);
}

}  // namespace

void TBlockPool::Free::operator()(char* p) const { std::free(p); }

char* TBlockPool::Take(size_t bytes) {
  constexpr size_t kRegion = TBlockArena::kArenaBytes;
  if (bytes > kRegion) throw std::bad_alloc();
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second != bytes) continue;
    char* p = it->first;
    free_.erase(it);
    return p;
  }
  if (regions_.empty() || used_ + bytes > kRegion) {
    regions_.emplace_back(NewRegion(kRegion, true));
    used_ = 0;
  }
  char* p = regions_.back().get() + used_;
  used_ += bytes;
  return p;
}

size_t TBlockPool::RegionBytes() const { return regions_.size() * TBlockArena::kArenaBytes; }

void TBlockArena::Release() {
  for (const Arena& a : arenas_) {
    if (a.pooled) pool_->Give(a.mem, a.bytes);
    else std::free(a.mem);
  }
  arenas_.clear();
  hugeFirst_ = false;
  Reset();
}

void* TBlockArena::Allocate(size_t bytes) {
  bytes = (bytes + 63) & ~size_t(63);
  if (bytes > kArenaBytes) throw std::bad_alloc();
  if (arena_ < arenas_.size() && used_ + bytes > arenas_[arena_].bytes) {
    ++arena_;
    used_ = 0;
  }
  // Arenas kept by Reset are carved again in turn; one too small for this
  // block is skipped.
  while (arena_ < arenas_.size() && bytes > arenas_[arena_].bytes) ++arena_;
  if (arena_ == arenas_.size()) {
    Arena a{};
    if (Pooled()) {
      a.bytes = bytes >= kPieceBytes / 2 ? bytes : kPieceBytes;
      a.mem = pool_->Take(a.bytes);
      a.pooled = true;
    } else {
      // A huge page is zeroed whole at its first touch, which costs a small
      // text more than all its work: the first arena is small and takes
      // small pages as they are touched, and only a side that needs more
      // gets huge ones.
      const bool huge = !arenas_.empty() || hugeFirst_;
      a.bytes = huge ? kArenaBytes : std::max(kFirstArenaBytes, bytes);
      a.mem = NewRegion(a.bytes, huge);
    }
    arenas_.push_back(a);
    used_ = 0;
  }
  char* p = arenas_[arena_].mem + used_;
  used_ += bytes;
  return p;
}

}  // namespace qv
