// The parts of the text comparison's run search shared by its two files:
// line classes, window keys and the per-search structures. Not for use
// outside text/core.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "text/core/TextComparison.h"

namespace qv {

namespace runsearch {

enum : uint8_t { kLineText = 0, kLineEmpty = 1, kLineBlank = 2 };

inline constexpr int64_t kNoSum = std::numeric_limits<int64_t>::min();
inline constexpr uint64_t kKeyBase = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t kLengthMix = 0xC2B2AE3D27D4EB4Full;
// Window keys span at most twice the largest requirement.
inline constexpr int kMaxWindow = 2 * 255;

inline const std::array<uint64_t, kMaxWindow + 1>& KeyPowers() {
  static const std::array<uint64_t, kMaxWindow + 1> powers = [] {
    std::array<uint64_t, kMaxWindow + 1> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * kKeyBase;
    return p;
  }();
  return powers;
}

}  // namespace runsearch

using namespace runsearch;

// A stretch of one side's lines with running sums over their signatures, so
// that the key of any window of lines in it costs O(1).
struct TTextComparison::SideKeys {
  int32_t start = 0;
  std::vector<uint64_t> hash{0};    // hash[i]: of the signatures of lines start to start + i - 1
  std::vector<int32_t> empties{0};  // empty lines among them
  std::vector<int32_t> blanks{0};   // lines of blanks only (not empty) among them
  void Restart(int32_t from) {
    start = from;
    hash.assign(1, 0);
    empties.assign(1, 0);
    blanks.assign(1, 0);
  }
  // Room for the lines up to `count` at once (see RunIndex::Begin).
  void Room(int32_t count) {
    const size_t n = count >= start ? static_cast<size_t>(count - start) + 1 : 1;
    if (hash.capacity() >= n) return;
    hash.reserve(n);
    empties.reserve(n);
    blanks.reserve(n);
  }
  int32_t End() const { return start + static_cast<int32_t>(hash.size()) - 1; }
  uint64_t Window(int32_t p, int32_t n) const {
    return hash[p + n - start] - hash[p - start] * KeyPowers()[n] +
           static_cast<uint64_t>(n) * kLengthMix;
  }
  int32_t Empties(int32_t p, int32_t n) const { return empties[p + n - start] - empties[p - start]; }
  int32_t Blanks(int32_t p, int32_t n) const { return blanks[p + n - start] - blanks[p - start]; }
};

// The lines the frontier of one run search has passed, by the key of the
// window of lines each starts: per key the latest line of each side, and per
// line the one before it with the same key, so that the lines a frontier line
// can start a run with are visited newest first without looking at others.
struct TTextComparison::RunIndex {
  // Keys are kept as 32-bit tags: two keys of one tag share their lines,
  // which costs only a pair tried in vain.
  struct Slot {
    uint32_t tag, gen;
    int32_t left, right;
  };
  std::vector<Slot> slots, spare;
  uint32_t gen = 0;
  // Lines below these no search from here on visits.
  int32_t liveL = 0, liveR = 0;
  size_t used = 0;
  int32_t baseL = 0, baseR = 0;
  std::vector<int32_t> prevL, prevR;  // by line - base; -1: none
  std::vector<uint64_t> keyL, keyR;
  std::vector<uint8_t> hasL, hasR;
  // A fixed window of `width` lines, or (not fixed) the fewest lines whose
  // weights can reach `target`.
  bool fixed = true;
  int32_t width = 1, target = 2;

  // A search of the gap from (gi, gj) to (l1, r1) begins.
  void Begin(int32_t gi, int32_t gj, int32_t l1, int32_t r1) {
    if (slots.empty()) slots.resize(1024, Slot{0, 0, -1, -1});
    // Room for the whole gap at once: grown step by step, each larger copy
    // would fault in fresh pages; what is never reached costs no memory.
    for (auto [n, prev, key, has] : {std::tuple{l1 - gi + 2, &prevL, &keyL, &hasL},
                                     std::tuple{r1 - gj + 2, &prevR, &keyR, &hasR}}) {
      if (n <= 0 || prev->capacity() >= static_cast<size_t>(n)) continue;
      prev->reserve(static_cast<size_t>(n));
      key->reserve(static_cast<size_t>(n));
      has->reserve(static_cast<size_t>(n));
    }
    if (++gen == 0) {
      for (Slot& s : slots) s.gen = 0;
      gen = 1;
    }
    used = 0;
    baseL = gi;
    liveL = liveR = 0;
    baseR = gj;
    prevL.clear();
    prevR.clear();
    keyL.clear();
    keyR.clear();
    hasL.clear();
    hasR.clear();
  }
  // The top bits of a multiplicative hash: the low ones of a window key
  // depend on the low bits of its signatures only.
  static uint32_t Tag(uint64_t key) {
    key ^= key >> 29;
    return static_cast<uint32_t>((key * kKeyBase) >> 32);
  }
  size_t Home(uint32_t tag, size_t mask) const {
    return static_cast<size_t>(tag >> (32 - std::countr_zero(mask + 1))) & mask;
  }
  const Slot* Lookup(uint64_t key) const {
    const uint32_t tag = Tag(key);
    const size_t mask = slots.size() - 1;
    for (size_t i = Home(tag, mask);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.gen != gen) return nullptr;
      if (s.tag == tag) return &s;
    }
  }
  Slot& Find(uint64_t key) {
    if ((used + 1) * 2 > slots.size()) {
      // Lines behind the skew are never visited again: dropping them keeps
      // the table small enough to stay in the cache.
      Compact();
      if ((used + 1) * 4 > slots.size()) Grow();
    }
    const uint32_t tag = Tag(key);
    const size_t mask = slots.size() - 1;
    for (size_t i = Home(tag, mask);; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (s.gen != gen) {
        s = Slot{tag, gen, -1, -1};
        ++used;
        return s;
      }
      if (s.tag == tag) return s;
    }
  }
  void Compact() {
    spare.assign(slots.size(), Slot{0, 0, -1, -1});
    spare.swap(slots);
    const size_t mask = slots.size() - 1;
    used = 0;
    for (Slot s : spare) {
      if (s.gen != gen) continue;
      if (s.left < liveL) s.left = -1;
      if (s.right < liveR) s.right = -1;
      if (s.left < 0 && s.right < 0) continue;
      size_t i = Home(s.tag, mask);
      while (slots[i].gen == gen) i = (i + 1) & mask;
      slots[i] = s;
      ++used;
    }
  }
  void Grow() {
    std::vector<Slot> old(slots.size() * 2, Slot{0, 0, -1, -1});
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (s.gen != gen) continue;
      size_t i = Home(s.tag, mask);
      while (slots[i].gen == gen) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
  void Link(bool left, int32_t p, uint64_t key) {
    Slot& s = Find(key);
    if (left) {
      prevL[p - baseL] = s.left;
      keyL[p - baseL] = key;
      hasL[p - baseL] = 1;
      s.left = p;
    } else {
      prevR[p - baseR] = s.right;
      keyR[p - baseR] = key;
      hasR[p - baseR] = 1;
      s.right = p;
    }
  }
  void Unlink() {
    if (++gen == 0) {
      for (Slot& s : slots) s.gen = 0;
      gen = 1;
    }
    used = 0;
    std::fill(hasL.begin(), hasL.end(), 0);
    std::fill(hasR.begin(), hasR.end(), 0);
    std::fill(prevL.begin(), prevL.end(), -1);
    std::fill(prevR.begin(), prevR.end(), -1);
  }
};

// For rules whose weights may leave the 1-or-2 of a matching pair: the most
// each left line can weigh, summed, with the largest sum over any stretch of
// lines at hand, so a run that cannot reach its target is refused unwalked.
struct TTextComparison::WeightBound {
  bool ready = false;
  std::vector<int64_t> sums;   // sums[i]: bounds of lines 0 to i-1
  std::vector<int64_t> after;  // after[i]: the largest of sums[i] on
  std::vector<int64_t> tree;   // maxima of sums, leaves from `leaves`
  size_t leaves = 1;
  // Per diagonal (right line - left line), the last walk that broke off:
  // every pair from `from` to `end` - 1 matches, the pair at `end` does not.
  struct Broken {
    int32_t from, end;
  };
  std::unordered_map<int32_t, Broken> broken;

  void Build() {
    leaves = 1;
    while (leaves < sums.size()) leaves *= 2;
    tree.assign(2 * leaves, kNoSum);
    std::copy(sums.begin(), sums.end(), tree.begin() + static_cast<std::ptrdiff_t>(leaves));
    for (size_t i = leaves - 1; i > 0; --i) tree[i] = std::max(tree[2 * i], tree[2 * i + 1]);
    after.assign(sums.size(), kNoSum);
    for (size_t i = sums.size(); i-- > 0;)
      after[i] = std::max(sums[i], i + 1 < sums.size() ? after[i + 1] : kNoSum);
  }
  // Largest of sums[lo] to sums[hi].
  int64_t Max(size_t lo, size_t hi) const {
    int64_t m = kNoSum;
    for (lo += leaves, hi += leaves + 1; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) m = std::max(m, tree[lo++]);
      if (hi & 1) m = std::max(m, tree[--hi]);
    }
    return m;
  }
};

}  // namespace qv
