// How many display columns a character takes in a fixed-pitch grid, as
// terminals count them: two for East Asian wide and full-width characters,
// none for combining marks and other zero-width characters, one for the rest.
#pragma once

namespace qv::platform {

// 0, 1 or 2. A character the C library does not call printable (a control
// character, an unassigned code point, a surrogate) takes one column: the
// callers draw something for it.
int CharColumns(char32_t c);

// Whether the character joins the one before it (a combining mark).
inline bool JoinsPrevious(char32_t c) { return c >= 0x300 && CharColumns(c) == 0; }

}  // namespace qv::platform
