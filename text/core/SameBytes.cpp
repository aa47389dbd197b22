#include "text/core/SameBytes.h"

#include "platform/Cpu.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

// A line end is an LF, or a CR that no LF follows: under any rules a CR LF
// pair ends one line at most. Byte counters take at most 255 blocks before
// they are summed; a block looks one byte past its end.
#if defined(__x86_64__)
#define QV_COUNT_AVX2 1
__attribute__((target("avx2"))) uint64_t CountLineEndsAvx2(const char* p, size_t n, size_t& i) {
  uint64_t count = 0;
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
  while (n - i > 32) {
    const size_t blocks = std::min<size_t>((n - i - 1) / 32, 255);
    __m256i acc = zero;
    for (size_t b = 0; b < blocks; ++b, i += 32) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
      const __m256i ends =
          _mm256_or_si256(_mm256_cmpeq_epi8(x, lf),
                          _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(x, cr)));
      acc = _mm256_sub_epi8(acc, ends);
    }
    const __m256i sums = _mm256_sad_epu8(acc, zero);
    count += static_cast<uint64_t>(_mm256_extract_epi64(sums, 0)) +
             static_cast<uint64_t>(_mm256_extract_epi64(sums, 1)) +
             static_cast<uint64_t>(_mm256_extract_epi64(sums, 2)) +
             static_cast<uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  return count;
}
#endif

uint64_t CountLineEnds(const char* p, size_t n) {
  uint64_t count = 0;
  size_t i = 0;
#if defined(QV_COUNT_AVX2)
  static const bool avx2 = platform::HasAvx2();
  if (avx2) count = CountLineEndsAvx2(p, n, i);
#endif
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  while (n - i > 16) {
    const size_t blocks = std::min<size_t>((n - i - 1) / 16, 255);
    __m128i acc = zero;
    for (size_t b = 0; b < blocks; ++b, i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i ends = _mm_or_si128(
          _mm_cmpeq_epi8(x, lf), _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(x, cr)));
      acc = _mm_sub_epi8(acc, ends);
    }
    const __m128i sums = _mm_sad_epu8(acc, zero);
    count += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n' || (p[i] == '\r' && !(i + 1 < n && p[i + 1] == '\n'));
  return count;
}

// Compared in blocks that stay in the processor's cache for the count.
constexpr size_t kBlock = 64 * 1024;

bool SameBlocks(const char* a, const char* b, size_t n, bool count, uint64_t& ends) {
  for (size_t at = 0; at < n; at += kBlock) {
    const size_t len = std::min(kBlock, n - at);
    if (std::memcmp(a + at, b + at, len) != 0) return false;
    if (count) ends += CountLineEnds(a + at, len);
  }
  return true;
}

// Files from this size on are compared where the page cache holds them,
// without copying them out.
constexpr int64_t kMapFrom = 1 << 20;

thread_local sigjmp_buf* tBusJump = nullptr;
struct sigaction gBusBefore;
std::mutex gBusLock;

void OnBus(int) {
  if (tBusJump) siglongjmp(*tBusJump, 1);
  // Not a comparison's fault: it comes again under the handler before ours.
  ::sigaction(SIGBUS, &gBusBefore, nullptr);
}

// 1 same, 0 different, -1 when the files cannot be mapped. A file cut short
// while it is compared loses the pages past its new end, and reading one
// raises SIGBUS; that is caught and answered as a difference, so the
// alignment reads whatever the file then holds.
int CompareMapped(int fa, int fb, size_t n, bool count, uint64_t& ends) {
  void* a = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fa, 0);
  if (a == MAP_FAILED) return -1;
  void* b = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fb, 0);
  if (b == MAP_FAILED) {
    ::munmap(a, n);
    return -1;
  }
  volatile int same = 0;
  {
    const std::lock_guard<std::mutex> hold(gBusLock);
    struct sigaction on {};
    on.sa_handler = OnBus;
    sigemptyset(&on.sa_mask);
    ::sigaction(SIGBUS, &on, &gBusBefore);
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) == 0) {
      tBusJump = &jump;
      same =
          SameBlocks(static_cast<const char*>(a), static_cast<const char*>(b), n, count, ends) ? 1 : 0;
    }
    tBusJump = nullptr;
    ::sigaction(SIGBUS, &gBusBefore, nullptr);
  }
  ::munmap(a, n);
  ::munmap(b, n);
  return same;
}

}  // namespace

uint64_t LineEnds(const char* p, size_t n) { return CountLineEnds(p, n); }

TSameBytes CompareStreamBytes(TStream& left, TStream& right, bool countLineEnds) {
  TSameBytes r;
  const int64_t ls = KnownSize(left), rs = KnownSize(right);
  if (ls >= 0 && rs >= 0 && ls != rs) return r;
  auto* lm = dynamic_cast<TMemoryStream*>(&left);
  auto* rm = dynamic_cast<TMemoryStream*>(&right);
  if (lm && rm) {
    const std::string& a = lm->Data;
    if (std::memcmp(a.data(), rm->Data.data(), a.size()) != 0) return r;
    r.Same = true;
    r.Size = a.size();
    if (countLineEnds) r.LineEnds = CountLineEnds(a.data(), a.size());
    return r;
  }
  auto* lf = dynamic_cast<TFileStream*>(&left);
  auto* rf = dynamic_cast<TFileStream*>(&right);
  if (lf && rf && ls >= kMapFrom && ls == rs) {
    uint64_t ends = 0;
    const int same = CompareMapped(lf->Fd(), rf->Fd(), static_cast<size_t>(ls), countLineEnds, ends);
    if (same >= 0) {
      if (same == 0) return r;
      r.Same = true;
      r.Size = static_cast<uint64_t>(ls);
      r.LineEnds = ends;
      return r;
    }
  }
  // Not cleared, as every byte looked at is read.
  // Two heap blocks, not one allocation large enough to get a mapping of its
  // own: reading into those measured half as fast.
  std::unique_ptr<char[]> bufA(new char[kBlock]), bufB(new char[kBlock]);
  char* a = bufA.get();
  char* b = bufB.get();
  uint64_t pos = 0;
  for (;;) {
    left.Seek(pos);
    right.Seek(pos);
    const size_t got = left.Read(a, kBlock);
    // One byte more shows whether the right stream goes on past the left's end.
    const size_t want = got < kBlock ? got + 1 : kBlock;
    const size_t other = right.Read(b, want);
    if (other != got || std::memcmp(a, b, got) != 0) return r;
    if (countLineEnds) r.LineEnds += CountLineEnds(a, got);
    pos += got;
    if (got < kBlock) break;
  }
  r.Same = true;
  r.Size = pos;
  return r;
}

uint64_t MostLines(const TSameBytes& s, uint64_t chunkSize) {
  // A piece cut before a terminator kept back for the next chunk is one byte
  // short of a chunk.
  return std::min(s.Size, s.LineEnds + s.Size / (chunkSize - 1) + 2);
}

bool LooksBinary(std::string_view bytes) {
  return bytes.substr(0, std::min<size_t>(bytes.size(), 8000)).find('\0') != std::string_view::npos;
}

}  // namespace qv
