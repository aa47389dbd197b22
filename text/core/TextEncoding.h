// Texts stored in a Unicode encoding marked by a byte-order mark: read as
// UTF-8 for everything the program does with lines, and written back in
// their own encoding, mark first.
#pragma once

#include <string>

namespace qv {

// The marked ones, then those a user may choose for a text without a mark.
enum class TTextEncoding {
  Bytes,
  Utf8Bom,
  Utf16LE,
  Utf16BE,
  Utf32LE,
  Utf32BE,
  Windows1252,
  Latin1,
  Latin9,
  ShiftJis,
  Gb18030,
};
// The choices of the viewer's Encoding menu, in its order.
inline constexpr TTextEncoding kChosenEncodings[] = {TTextEncoding::Windows1252, TTextEncoding::Latin1,
                                                     TTextEncoding::Latin9, TTextEncoding::ShiftJis,
                                                     TTextEncoding::Gb18030};

// The name the status bar shows: "UTF-8 BOM", "UTF-16 LE", "Windows-1252",
// ...; empty for Bytes (a text read as it is).
const char* EncodingName(TTextEncoding e);

// When `data` starts with a byte-order mark and the rest is valid text of
// that encoding, replaces it with the UTF-8 of that text (without the mark)
// and answers the encoding; otherwise leaves it as it was and answers Bytes.
// A text that would not convert back to the same bytes is left as bytes too,
// so that saving it unedited gives the file back.
TTextEncoding DecodeMarkedText(std::string& data);

// A text without a mark that is not valid UTF-8 read as `chosen` (one of
// kChosenEncodings): replaced with its UTF-8 and answers `chosen` when all of
// it converts, and back to the same bytes; else left as it was, Bytes. Valid
// UTF-8 stays as it is, Bytes, whatever was chosen.
TTextEncoding DecodeChosenText(std::string& data, TTextEncoding chosen);

// Whether the first bytes of a text (at least the first four, when it has
// as many) are a byte-order mark DecodeMarkedText takes.
bool StartsWithMark(const std::string& head);

// The UTF-8 `text` in the encoding, its mark first. False when it holds
// bytes that are not UTF-8 (a line copied from a side read as bytes), or a
// character the encoding lacks, and so has no such form.
bool EncodeText(TTextEncoding e, const std::string& text, std::string& out);

}  // namespace qv
