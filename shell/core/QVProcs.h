// Procedures many windows share: number texts, font and window-position
// strings, the colour palette, error texts, byte counts, path helpers and the
// text put on the clipboard.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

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
