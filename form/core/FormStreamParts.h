// What the form stream's two directions share: the value kinds, the object
// flags and the small rules of the text both must agree on. Private to
// FormStream.cpp, FormToText.cpp and FormFromText.cpp.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "form/core/FormStream.h"

namespace qv::form {

// Floats are copied as they lie in memory, which is the stream's order.
static_assert(std::endian::native == std::endian::little);

inline constexpr char kSignature[] = "TPF0";

enum : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

enum : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

#if LDBL_MANT_DIG == 64
inline constexpr bool kHaveExtended = true;
#else
inline constexpr bool kHaveExtended = false;
#endif

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool SameNoCase(std::string_view a, std::string_view b);
std::string Upper(std::string_view s);

bool IdentStart(unsigned char c);
bool IdentPart(unsigned char c);
// What the text's identifier token reads back as exactly.
bool IsIdentifier(std::string_view s);
bool IsObjectKeyword(std::string_view s);
bool IsStructureKeyword(std::string_view s);
bool IsValueKeyword(std::string_view s);

// The narrowest integer kind that holds v: the one a writer chooses.
uint8_t IntKindFor(int64_t v);
const char* IntKindName(uint8_t kind);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool DecodeUtf8(std::string_view s, std::vector<uint32_t>& out);

// Reads a whole number text. The C library reads extended floats, since the
// standard reader refuses the denormal ones; its locale is "C" whatever the
// program's is.
template <class F>
bool ParseFloat(const char* b, const char* e, F& v) {
  if constexpr (std::is_same_v<F, long double>) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string s(b, e);
    char* end = nullptr;
    errno = 0;
    v = strtold_l(s.c_str(), &end, c);
    if (s.empty() || end != s.c_str() + s.size()) return false;
    return !(errno == ERANGE && (std::isinf(v) || v == 0));
  } else {
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
  }
}

// The stream (from its signature on, or with its resource header) to its
// text, and a text to the stream without any header; each false with the
// fault in `error`.
bool StreamToText(std::string_view in, std::string& out, TFormFraming& framing, TFormError& error);
bool TextToStream(std::string_view in, std::string& out, std::string& rootClass, TFormError& error);

}  // namespace qv::form
