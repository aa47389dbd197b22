/*
 * Decides whether AVX2 is usable by asking the processor, then the system, and remembers the
 * answer.
 */
#include "platform/Cpu.h"

#if defined(__x86_64__)
#include <cpuid.h>

#include <cstdint>
#endif

namespace qv::platform {

namespace {

#if defined(__x86_64__)
bool AskAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
  if ((c & kOsxsave) == 0 || (c & kAvx) == 0) return false;
  // The system must save the vector registers (XMM and YMM state).
  unsigned lo = 0, hi = 0;
  // xgetbv faults unless OSXSAVE is set, so the check above must come first.
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  (void)hi;
  // Both bits are needed: 3 & 6 gives 2 and fails.
  if ((lo & 0x6u) != 0x6u) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 5)) != 0;
}
#endif

}  // namespace

bool HasAvx2() {
#if defined(__x86_64__)
  static const bool has = AskAvx2();
  return has;
#else
  return false;
#endif
}

}  // namespace qv::platform
