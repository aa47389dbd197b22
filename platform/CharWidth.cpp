#include "platform/CharWidth.h"

#include <locale.h>
#include <wchar.h>

#include <array>
#include <cstdint>

namespace qv::platform {

namespace {

// The widths come from the C library's tables for UTF-8, whatever the
// program's own locale is.
int LibraryWidth(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!utf8) return 1;
  const locale_t old = uselocale(utf8);
  const int w = wcwidth(static_cast<wchar_t>(c));
  uselocale(old);
  return w < 0 ? 1 : w;
}

// The planes that hold letters (up to CJK extension B and beyond) are looked
// up once; the rest is asked each time.
constexpr char32_t kTabled = 0x30000;

const std::array<int8_t, kTabled>& Table() {
  static const auto table = [] {
    auto* t = new std::array<int8_t, kTabled>;
    for (char32_t c = 0; c < kTabled; ++c) (*t)[c] = static_cast<int8_t>(c < 0x300 ? 1 : LibraryWidth(c));
    return t;
  }();
  return *table;
}

}  // namespace

int CharColumns(char32_t c) {
  if (c < 0x300) return 1;
  if (c < kTabled) return Table()[c];
  return c > 0x10FFFF ? 1 : LibraryWidth(c);
}

}  // namespace qv::platform
