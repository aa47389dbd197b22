// How report lines show the bytes of names and texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace qv {

// A line break or other control character would split or garble a report's
// line; from `from` on each one is shown as "?", as a terminal shows it. A tab
// stays when `keepTabs` (the text of a line, whose columns it lays out).
inline void MakePrintable(std::string& s, size_t from = 0, bool keepTabs = false) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  char* p = s.data();
  const size_t n = s.size();
  for (size_t i = from; i < n; ++i) {
    // Long texts are mostly plain: eight bytes at a time while none of them
    // may be a control character (the test never misses one).
    for (uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, p + i, 8);
      const uint64_t del = w ^ (kOnes * 127);
      if ((((w - kOnes * 32) & ~w) | ((del - kOnes) & ~del)) & kHigh) break;
    }
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if ((c < 32 && !(keepTabs && c == '\t')) || c == 127) p[i] = '?';
  }
}

}  // namespace qv
