/*
 * Converts fonts, window bounds, numbers and sizes to and from short texts, and holds small path,
 * error and clipboard helpers. The functions pass everything through arguments and results; only
 * CheckWindowsVersion writes program-wide state. Font texts go through FontToStr and StrToFont,
 * which must agree on field order and lean on HexText and TryStrToInt for their numbers. The
 * window-position pair has its own lenient number reader, which limits values instead of refusing
 * them.
 */
#include "shell/core/QVProcs.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "shell/core/Switches.h"

namespace qv {

// The whole 32-bit value is compared, so a colour with its high byte set matches no entry.
// 0x0000FF gives 9.
int PaletteIndexOf(uint32_t color) {
  for (size_t i = 0; i < ColorPalette.size(); ++i)
    if (ColorPalette[i] == color) return static_cast<int>(i);
  return -1;
}

std::string FontToStr(const TStoredFont& f) {
  std::string s = f.Name + ";" + std::to_string(f.Size);
  // Underline or StrikeOut alone still opens the style field but puts no letter in it.
  const bool styled = f.Bold || f.Italic || f.Underline || f.StrikeOut;
  if (styled || f.Color != 0 || f.Charset != 0) {
    s += ';';
    if (f.Bold) s += 'B';
    if (f.Italic) s += 'I';
  }
  // Fields are found by position, so a later one forces the earlier separators out even when
  // empty: charset 1 alone gives "Name;8;;;1".
  if (f.Color != 0 || f.Charset != 0) {
    s += ';';
    if (f.Color != 0) s += "$" + HexText(f.Color, 4);
  }
  if (f.Charset != 0) s += ";" + std::to_string(f.Charset);
  return s;
}

void StrToFont(std::string_view text, TStoredFont& font) {
  // Cuts the next field off the front of `text`. Once the text is used up it keeps returning empty
  // fields, which is how missing trailing fields get their defaults below.
  auto next = [&text]() {
    size_t semi = text.find(';');
    std::string_view field = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    return field;
  };
  int32_t v;
  font.Name = std::string(next());
  std::string_view field = next();
  if (field.empty()) font.Size = 8;
  else if (TryStrToInt(field, v)) font.Size = v;
  else return;
  field = next();
  font.Bold = font.Italic = font.Underline = font.StrikeOut = false;
  font.Bold = field.find('B') != std::string_view::npos;
  font.Italic = field.find('I') != std::string_view::npos;
  field = next();
  // A system colour such as "$80000005" converts to a negative int32_t; the cast back restores the
  // same bits.
  if (field.empty()) font.Color = 0;
  else if (TryStrToInt(field, v)) font.Color = static_cast<uint32_t>(v);
  else return;
  field = next();
  if (field.empty()) font.Charset = 0;
  else if (TryStrToInt(field, v)) font.Charset = v;
}

std::string WindowPosToStr(const TWindowBounds& b) {
  if (b.Maximized) return "Maximize";
  return std::to_string(b.Left) + " " + std::to_string(b.Top) + " " + std::to_string(b.Width) + " " +
         std::to_string(b.Height);
}

void StrToWindowPos(TWindowBounds& b, std::string_view text) {
  if (text.empty()) return;
  // Numbers can also be 8 characters long ("0 0 64 8"), so a mismatch falls through to the number
  // reader.
  if (text.size() == 8) {
    static constexpr std::string_view kMax = "maximize";
    bool same = true;
    for (size_t i = 0; i < 8; ++i)
      if ((text[i] | 0x20) != kMax[i]) same = false;
    if (same) {
      b.Maximized = true;
      return;
    }
  }
  size_t i = 0;
  auto number = [&]() {
    while (i < text.size() && text[i] == ' ') ++i;
    // A character that is no blank, sign or digit is never stepped over, so the remaining numbers
    // become 0: "10,20" gives 10, 0, 0, 0.
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    long long v = 0;
    // Digits past the limit are still consumed, so they cannot be taken for the next number; `v`
    // stops growing before it could overflow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      if (v <= INT_MAX) v = v * 10 + (text[i] - '0');
    if (v > INT_MAX) v = INT_MAX;  // absurd bounds are limited, not wrapped
    return static_cast<int>(negative ? -v : v);
  };
  b.Left = number();
  b.Top = number();
  b.Width = number();
  b.Height = number();
}

std::string DosErrorText(int code) {
  // A result of 0 or more is an errno packed into the code and is shown as that number; a negative
  // one leads to the table.
  int err = platform::ErrnoOfUnmappedCode(code);
  if (err >= 0) return "Error code " + std::to_string(err);
  switch (code) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many files open";
    case 5: return "Access denied";
    case 15: return "Disk drive invalid";
    case 19: return "Disk write-protected";
    case 21: return "Drive not ready";
    case 23: return "Uncorrectable data error on disk";
    case 30: return "Read fault";
    case 31: return "General failure";
    case 32: return "Sharing violation";
    case 53: return "Network name not found";
    case 55: return "Device no longer exists on network";
    case 59: return "Unexpected network error";
    case 112: return "Disk full";
    default: return "Error code " + std::to_string(code);
  }
}

namespace {

// General format with 3 significant digits: fixed while at most 3 digits
// stand before the point, else mantissa "E" exponent; no trailing zeros.
std::string General3(float value) {
  if (value == 0) return "0";
  char buf[64];
  // Rounding comes first, so the exponent is that of the rounded value: 999.9 becomes "1.00e+03"
  // and ends as "1E3".
  std::snprintf(buf, sizeof buf, "%.2e", static_cast<double>(value));
  std::string s = buf;
  size_t e = s.find('e');
  int exponent = std::atoi(s.c_str() + e + 1);
  std::string mantissa = s.substr(0, e);
  auto strip = [](std::string t) {
    if (t.find('.') != std::string::npos) {
      while (t.back() == '0') t.pop_back();
      if (t.back() == '.') t.pop_back();
    }
    return t;
  };
  if (exponent >= -5 && exponent < 3) {
    // 2 - exponent decimals keep three significant digits: 12.34 has exponent 1 and gives "12.3".
    std::snprintf(buf, sizeof buf, "%.*f", 2 - exponent, static_cast<double>(value));
    return strip(buf);
  }
  return strip(mantissa) + "E" + std::to_string(exponent);
}

}  // namespace

std::string SizeToStr(double bytes) {
  float n = static_cast<float>(bytes);
  const char* unit = " bytes";
  // 1536 gives "1.5KB". GB is the last unit, so 2048 GB shows as "2.05E3GB".
  for (const char* next : {"KB", "MB", "GB"}) {
    if (n < 1024) break;
    n /= 1024;
    unit = next;
  }
  return General3(n) + unit;
}

double DiskFreeBytes(const std::string& path) {
  if (path.empty()) return 0;
  return platform::FreeBytes(path);
}

std::string AddBackslash(std::string path) {
  // An empty path stays empty; a separator added to it would name the root.
  if (!path.empty() && path.back() != platform::kPathSep) path += platform::kPathSep;
  return path;
}

std::string RemoveBackslash(std::string path) {
  if (path.size() > 1 && path.back() == platform::kPathSep) path.pop_back();
  return path;
}

void CheckWindowsVersion() { WindowsPlatform = 0; }

std::string LinesToClipboardText(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& l : lines) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

bool TryStrToInt(std::string_view s, int32_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  // Refuses an empty text, a lone sign and a lone "$".
  if (i == s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    // The limit is tested after each digit, so the 64-bit `v` cannot wrap however long the text
    // is.
    v = v * (hex ? 16 : 10) + d;
    // Hexadecimal is a bit pattern of up to 32 bits; decimal a signed magnitude.
    if (v > (hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull))) return false;
  }
  uint32_t bits = static_cast<uint32_t>(v);
  // Negating unsigned bits keeps "-2147483648" free of signed overflow.
  if (negative) bits = 0u - bits;
  out = static_cast<int32_t>(bits);
  return true;
}

std::string HexText(uint32_t value, int minDigits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // The body runs at least once, so 0 gives "0".
  do {
    s.insert(s.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(s.size()) < minDigits)
    s.insert(0, static_cast<size_t>(minDigits) - s.size(), '0');
  return s;
}

// The result points into the caller's text and must not outlive it. The unsigned casts keep bytes
// above 127, as in UTF-8, from counting as negative and being trimmed.
std::string_view TrimControl(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace qv
