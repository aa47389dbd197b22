// How many display columns a character takes in a fixed-pitch grid, as
// terminals count them: two for East Asian wide and full-width characters,
// none for combining marks and other zero-width characters, one for the rest.
#pragma once

namespace qv::platform {

// 0, 1 or 2. A character the C library does not call printable (a control
// character, an unassigned code point, a surrogate) takes one column: the
// callers draw something for it.
int CharColumns(char32_t c);

// The length of the UTF-8 sequence at p (NUL-terminated text) and its code
// point; 0 when it is not a valid one (a cut or overlong sequence, a
// surrogate, a lone continuation byte).
int DecodeUtf8(const unsigned char* p, char32_t& code);

// The display columns of the text's character at p and its length in bytes:
// a byte that is not part of a valid sequence takes one column.
int Utf8Columns(const char* p, int& len);

// Whether the character joins the one before it (a combining mark).
inline bool JoinsPrevious(char32_t c) { return c >= 0x300 && CharColumns(c) == 0; }

}  // namespace qv::platform
