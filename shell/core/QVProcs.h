// Procedures many windows share: number texts, font and window-position
// strings, the colour palette, error texts, byte counts, path helpers and the
// text put on the clipboard.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/Side.h"

namespace qv {

// The colours of every colour chooser, as 0x00BBGGRR values.
inline constexpr std::array<uint32_t, 16> ColorPalette = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};
// The first palette index holding exactly `color`, else -1.
int PaletteIndexOf(uint32_t color);

// A font as the configuration file knows it; the GUI maps it onto its own fonts.
struct TStoredFont {
  std::string Name;
  int Size = 8;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  uint32_t Color = 0;  // 0x00BBGGRR, or a system colour with the high bit set
  int Charset = 0;

  bool operator==(const TStoredFont&) const = default;
};

// "Name;Size[;BI[;$Color[;Charset]]]", the optional parts only when needed.
// Underline and strike-out are not stored.
std::string FontToStr(const TStoredFont& font);
// Reads the fields in order; the first number that does not convert ends the
// reading, leaving later properties as they were.
void StrToFont(std::string_view text, TStoredFont& font);

struct TWindowBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Maximized = false;

  bool operator==(const TWindowBounds&) const = default;
};

// "Maximize", or left, top, width and height separated by blanks.
std::string WindowPosToStr(const TWindowBounds& bounds);
// An empty text changes nothing; "Maximize" (any case) sets only the state;
// otherwise four numbers, each 0 when absent.
void StrToWindowPos(TWindowBounds& bounds, std::string_view text);

// The message of a code from platform/Errors.h.
std::string DosErrorText(int code);

// A byte count in 3 significant digits with " bytes", "KB", "MB" or "GB".
std::string SizeToStr(double bytes);
// Bytes available to the caller on the file system of `path`; 0 when unknown.
double DiskFreeBytes(const std::string& path);

// Native "/" separator. The root "/" is left alone, as a drive root was.
std::string AddBackslash(std::string path);
std::string RemoveBackslash(std::string path);

// Sets WindowsPlatform; there is no Windows version to find on Linux.
void CheckWindowsVersion();

// The clipboard text of a list of lines: each line followed by CR LF.
std::string LinesToClipboardText(const std::vector<std::string>& lines);

// The standard 32-bit signed conversion of a text to an integer: optional
// leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits, nothing after them. Hexadecimal takes any 32-bit
// pattern (so "$FFFFFFFF" is -1); decimal must fit the signed range. False
// (and `out` untouched) when the text is no such number.
bool TryStrToInt(std::string_view text, int32_t& out);
// Upper-case hexadecimal without leading zeros beyond `minDigits`.
std::string HexText(uint32_t value, int minDigits = 1);
// `text` without leading and trailing characters of code 32 or less.
std::string_view TrimControl(std::string_view text);

}  // namespace qv
