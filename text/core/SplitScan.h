// The inner loop of splitting a chunk into lines, shared by the plain build
// and the one compiled for AVX2. Everything here has internal linkage and
// calls nothing from the standard library, so no code compiled for AVX2 can
// end up serving a caller on a processor without it.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qv::split {

struct State {
  int32_t kept;      // bytes of the chunk that are text
  int32_t lastTerm;  // last terminator byte consumed, -1 for none
  bool keptBack;     // the chunk ends in a Term1 that may begin a pair
  int32_t nStarts;   // entries written to `starts`
};

struct Terms {
  char t1, t2;
  bool flex;
  bool firstRead;  // a re-read chunk ends after a whole terminator
};

// Entries a starts table needs past the most starts a chunk can have (one
// more than its bytes): a block of line ends writes them eight at a time.
constexpr int32_t kStartsSlack = 8;

namespace {

// Per byte value, the places of its set bits in turn: the starts of a
// block's line ends are written eight bits of its mask at a time.
struct BitPlaces {
  uint8_t at[256][8];
};
constexpr BitPlaces MakeBitPlaces() {
  BitPlaces t{};
  for (int v = 0; v < 256; ++v)
    for (int bit = 0, n = 0; bit < 8; ++bit)
      if (v & (1 << bit)) t.at[v][n++] = static_cast<uint8_t>(bit);
  return t;
}
constexpr BitPlaces kBitPlaces = MakeBitPlaces();

// Turns terminators into NUL and NUL into Term1 in buf[0..byteCount) and
// notes where lines start (when `starts` is given). `Scan`
// gives a 64-bit mask of the bytes of a 64-byte block to look at, and of
// those that are Term1.
template <class Scan>
inline void Chunk(const Scan& scan, char* buf, int32_t byteCount, const Terms& t, int32_t* starts,
                  State& st) {
  const char t1 = t.t1, t2 = t.t2;
  const int32_t last = byteCount - 1;
  // Kept in locals: `starts` may alias `st`, which would send every line's
  // bookkeeping through memory.
  int32_t lastTerm = -1, nStarts = 0;
  st.kept = byteCount;
  st.keptBack = false;
  // Each Term1 ends a line alone: a block holding nothing else to look at
  // needs no byte read.
  const bool singleEnds = t2 == '\0' && !t.flex;
  if (starts) starts[nStarts++] = 0;
  for (int32_t base = 0; base <= last; base += 64) {
    // The buffer has room past the chunk for a whole block; bits past the
    // chunk's end are dropped.
    uint64_t ends;
    uint64_t mask = scan.Block(buf + base, ends);
    if (last - base < 63) {
      const uint64_t keep = (uint64_t(1) << (last - base + 1)) - 1;
      mask &= keep;
      ends &= keep;
    }
    if (singleEnds && mask == ends && mask) {
      // Lines of under four bytes: the block is cleared at once, and its
      // starts are written from its mask eight bits at a time, with no chain
      // from one line to the next (up to eight entries past them are
      // written too).
      if (__builtin_popcountll(mask) >= 16 && last - base >= 63) {
        lastTerm = base + 63 - __builtin_clzll(mask);
        scan.ClearA(buf + base);
        if (starts) nStarts += scan.Starts(mask, base + 1, starts + nStarts);
        continue;
      }
      int32_t i = 0;
      while (mask) {
        i = base + __builtin_ctzll(mask);
        mask &= mask - 1;
        buf[i] = '\0';
        if (starts) starts[nStarts++] = i + 1;
      }
      lastTerm = i;
      continue;
    }
    while (mask) {
      const int32_t i = base + __builtin_ctzll(mask);
      mask &= mask - 1;
      if (i <= lastTerm) continue;  // the second byte of a pair
      const char c = buf[i];
      if (c == t1) {
        if (i != last || t2 == '\0' || !t.firstRead) {
          buf[i] = '\0';
          lastTerm = i;
          if (t2 != '\0' && i < last && buf[i + 1] == t2) lastTerm = i + 1;
          if (starts) starts[nStarts++] = lastTerm + 1;
        } else {
          st.keptBack = true;  // the pair may go on in the next chunk
        }
      } else if (t.flex && c == t2) {
        buf[i] = '\0';
        lastTerm = i;
        if (starts) starts[nStarts++] = lastTerm + 1;
      } else if (c == '\0') {
        buf[i] = t1;
      }
    }
  }
  st.lastTerm = lastTerm;
  st.nStarts = nStarts;
}

#if defined(__SSE2__)
// Three 16-byte compares for each quarter of a block.
struct Sse2Scan {
  __m128i a, b, c;
  Sse2Scan(char va, char vb, char vc)
      : a(_mm_set1_epi8(va)), b(_mm_set1_epi8(vb)), c(_mm_set1_epi8(vc)) {}
  uint64_t Block(const char* p, uint64_t& onlyA) const {
    uint64_t mask = 0;
    onlyA = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      const __m128i isA = _mm_cmpeq_epi8(x, a);
      const __m128i hit = _mm_or_si128(_mm_or_si128(isA, _mm_cmpeq_epi8(x, b)), _mm_cmpeq_epi8(x, c));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * part);
      onlyA |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isA))) << (16 * part);
    }
    return mask;
  }
  // Turns the block's `a` bytes into NUL.
  void ClearA(char* p) const {
    for (int part = 0; part < 4; ++part) {
      auto* q = reinterpret_cast<__m128i*>(p + 16 * part);
      const __m128i x = _mm_loadu_si128(q);
      _mm_storeu_si128(q, _mm_andnot_si128(_mm_cmpeq_epi8(x, a), x));
    }
  }
  // Writes `from` plus the place of each set bit of `mask`, in turn, and
  // answers how many; may write eight entries past them.
  int32_t Starts(uint64_t mask, int32_t from, int32_t* out) const {
    const __m128i zero = _mm_setzero_si128();
    int32_t n = 0;
    for (int k = 0; k < 8; ++k) {
      const unsigned bits = (mask >> (8 * k)) & 0xff;
      const __m128i places = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBitPlaces.at[bits])), zero);
      const __m128i at = _mm_set1_epi32(from + 8 * k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n),
                       _mm_add_epi32(_mm_unpacklo_epi16(places, zero), at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 4),
                       _mm_add_epi32(_mm_unpackhi_epi16(places, zero), at));
      n += __builtin_popcount(bits);
    }
    return n;
  }
};
#endif

#if defined(__AVX2__)
// Three 32-byte compares for each half of a block.
struct Avx2Scan {
  __m256i a, b, c;
  Avx2Scan(char va, char vb, char vc)
      : a(_mm256_set1_epi8(va)), b(_mm256_set1_epi8(vb)), c(_mm256_set1_epi8(vc)) {}
  uint64_t Block(const char* p, uint64_t& onlyA) const {
    uint64_t mask = 0;
    onlyA = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
      const __m256i isA = _mm256_cmpeq_epi8(x, a);
      const __m256i hit =
          _mm256_or_si256(_mm256_or_si256(isA, _mm256_cmpeq_epi8(x, b)), _mm256_cmpeq_epi8(x, c));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hit))) << (32 * part);
      onlyA |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(isA))) << (32 * part);
    }
    return mask;
  }
  void ClearA(char* p) const {
    for (int part = 0; part < 2; ++part) {
      auto* q = reinterpret_cast<__m256i*>(p + 32 * part);
      const __m256i x = _mm256_loadu_si256(q);
      _mm256_storeu_si256(q, _mm256_andnot_si256(_mm256_cmpeq_epi8(x, a), x));
    }
  }
  int32_t Starts(uint64_t mask, int32_t from, int32_t* out) const {
    int32_t n = 0;
    for (int k = 0; k < 8; ++k) {
      const unsigned bits = (mask >> (8 * k)) & 0xff;
      const __m256i places =
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBitPlaces.at[bits])));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n),
                          _mm256_add_epi32(places, _mm256_set1_epi32(from + 8 * k)));
      n += __builtin_popcount(bits);
    }
    return n;
  }
};
#endif

// One byte at a time, where no vector unit is known.
struct PlainScan {
  char a, b, c;
  PlainScan(char va, char vb, char vc) : a(va), b(vb), c(vc) {}
  uint64_t Block(const char* p, uint64_t& onlyA) const {
    uint64_t mask = 0;
    onlyA = 0;
    for (int k = 0; k < 64; ++k) {
      const char x = p[k];
      if (x == a) onlyA |= uint64_t(1) << k;
      if (x == a || x == b || x == c) mask |= uint64_t(1) << k;
    }
    return mask;
  }
  void ClearA(char* p) const {
    for (int k = 0; k < 64; ++k)
      if (p[k] == a) p[k] = '\0';
  }
  int32_t Starts(uint64_t mask, int32_t from, int32_t* out) const {
    int32_t n = 0;
    for (int k = 0; k < 8; ++k) {
      const unsigned bits = (mask >> (8 * k)) & 0xff;
      for (int j = 0; j < 8; ++j) out[n + j] = from + 8 * k + kBitPlaces.at[bits][j];
      n += __builtin_popcount(bits);
    }
    return n;
  }
};

}  // namespace

// The AVX2 build of Chunk (SplitAvx2.cpp); only called where the processor has it.
void ChunkAvx2(char* buf, int32_t byteCount, const Terms& t, int32_t* starts, State& st);

}  // namespace qv::split
