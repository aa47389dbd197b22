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
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    TBlockArena arena;
    std::vector<size_t> sizes = cases[c];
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
      sizes.assign(cases[c].rbegin(), cases[c].rend());
    }
  }
  TBlockArena arena;
  EXPECT_THROW(arena.Allocate(whole + 1), std::bad_alloc);
}

}  // namespace
}  // namespace qv
