#include "text/core/BlockArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Blocks of the sizes the engine asks for, around the first arena's end and
// larger than it, stay aligned and never overlap; after a reset the arenas
// are carved again, here in the other order of sizes.
TEST(BlockArena, BlocksAreAlignedAndApart) {
  const size_t chunk = 200000 + 64, handles = 8192 * 4, rows = 8192 * 12;
  const size_t first = TBlockArena::kFirstArenaBytes, whole = TBlockArena::kArenaBytes;
  const std::vector<std::vector<size_t>> cases = {
      {chunk, chunk, chunk, chunk, chunk, chunk, chunk, chunk, chunk, chunk, chunk, chunk},
      {handles, rows, 1, 63, 64, 65, chunk, rows, handles},
      {first, 1, first},
      {first + 1, whole, 64},
      {whole, whole, 100},
  };
  // Each case also with a large need announced first, so the first arena
  // is a whole huge-page one.
  for (size_t c = 0; c < 2 * cases.size(); ++c) {
    SCOPED_TRACE(c);
    TBlockArena arena;
    if (c >= cases.size()) arena.ExpectBytes(TBlockArena::kHugeFromBytes);
    std::vector<size_t> sizes = cases[c % cases.size()];
    for (int round = 0; round < 2; ++round) {
      std::vector<std::pair<unsigned char*, size_t>> blocks;
      for (size_t i = 0; i < sizes.size(); ++i) {
        auto* p = static_cast<unsigned char*>(arena.Allocate(sizes[i]));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        std::memset(p, static_cast<int>(i + 1), sizes[i]);
        blocks.emplace_back(p, sizes[i]);
      }
      for (size_t i = 0; i < blocks.size(); ++i) {
        const auto [p, n] = blocks[i];
        EXPECT_EQ(p[0], i + 1) << "block " << i << " was overwritten";
        EXPECT_EQ(p[n - 1], i + 1) << "block " << i << " was overwritten";
      }
      arena.Reset();
      sizes.assign(cases[c % cases.size()].rbegin(), cases[c % cases.size()].rend());
    }
  }
  TBlockArena arena;
  EXPECT_THROW(arena.Allocate(whole + 1), std::bad_alloc);
}

// A need of a huge page or more, announced before the first block, puts even
// the first block on a 2 MiB boundary with the whole arena after it; a small
// need, or one announced late, leaves the small first arena.
TEST(BlockArena, AnnouncedNeedDecidesTheFirstArena) {
  const size_t whole = TBlockArena::kArenaBytes, first = TBlockArena::kFirstArenaBytes;
  struct Case {
    size_t need;
    bool late, huge;
  } cases[] = {{0, false, false},
               {TBlockArena::kHugeFromBytes - 1, false, false},
               {TBlockArena::kHugeFromBytes, false, true},
               {whole * 3, false, true},
               {whole * 3, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.need);
    TBlockArena arena;
    if (!k.late) arena.ExpectBytes(k.need);
    auto* a = static_cast<char*>(arena.Allocate(64));
    if (k.late) arena.ExpectBytes(k.need);
    auto* b = static_cast<char*>(arena.Allocate(first));  // fits only a whole arena after `a`
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % whole == 0, k.huge);
    EXPECT_EQ(b == a + 64, k.huge);
  }
}

// Arenas that share a pool in use get blocks that never overlap, side by
// side in one region while they fit; an arena given back leaves its pieces
// to the next arena that asks for the same sizes, and a pool expecting
// little gives nothing, so arenas keep small pages of their own.
TEST(BlockPool, SharedPiecesStayApartAndAreTakenAgain) {
  const size_t chunk = 200000 + 64, handles = 8192 * 4, rows = 8192 * 12;
  for (uint64_t expected : {TBlockPool::kUseFromBytes - 1, TBlockPool::kUseFromBytes}) {
    SCOPED_TRACE(expected);
    TBlockPool pool;
    pool.Expect(expected);
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    auto fill = [&](TBlockArena& arena, const std::vector<size_t>& sizes) {
      for (size_t n : sizes) {
        auto* p = static_cast<unsigned char*>(arena.Allocate(n));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        std::memset(p, static_cast<int>(blocks.size() + 1), n);
        blocks.emplace_back(p, n);
      }
    };
    std::vector<size_t> texts = {chunk}, lines(7, handles), found(7, rows);
    {
      TBlockArena left, right, leftLines, rightLines, result;
      for (TBlockArena* a : {&left, &right, &leftLines, &rightLines, &result}) a->UsePool(&pool);
      // Taken in turns, as two texts are indexed and aligned.
      fill(left, texts);
      fill(leftLines, lines);
      fill(right, texts);
      fill(rightLines, lines);
      fill(result, found);
      for (size_t i = 0; i < blocks.size(); ++i) {
        const auto [p, n] = blocks[i];
        EXPECT_EQ(p[0], i + 1) << "block " << i << " was overwritten";
        EXPECT_EQ(p[n - 1], i + 1) << "block " << i << " was overwritten";
      }
      EXPECT_EQ(pool.RegionBytes(), pool.InUse() ? TBlockArena::kArenaBytes : 0u);
      right.Release();
      TBlockArena again;
      again.UsePool(&pool);
      auto* p = static_cast<unsigned char*>(again.Allocate(chunk));
      // (Outside a pool the heap may or may not give the same block again.)
      if (pool.InUse()) {
        EXPECT_EQ(p, blocks[texts.size() + lines.size()].first);
      }
    }
    EXPECT_EQ(pool.RegionBytes(), pool.InUse() ? TBlockArena::kArenaBytes : 0u);
  }
}

}  // namespace
}  // namespace qv
