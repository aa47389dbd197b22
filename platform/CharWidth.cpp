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
    for (char32_t c = 0; c < kTabled; ++c)
      (*t)[c] = static_cast<int8_t>(c < 0x300 ? 1 : LibraryWidth(c));
    return t;
  }();
  return *table;
}

}  // namespace

int DecodeUtf8(const unsigned char* p, char32_t& code) {
  unsigned char c = p[0];
  if (c < 0x80) {
    code = c;
    return 1;
  }
  int len;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, code = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, code = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, code = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return len;
}

int Utf8Columns(const char* p, int& len) {
  char32_t code;
  len = DecodeUtf8(reinterpret_cast<const unsigned char*>(p), code);
  if (len == 0) {
    len = 1;
    return 1;
  }
  return CharColumns(code);
}

int CharColumns(char32_t c) {
  if (c < 0x300) return 1;
  if (c < kTabled) return Table()[c];
  return c > 0x10FFFF ? 1 : LibraryWidth(c);
}

}  // namespace qv::platform
