// How report lines show the bytes of names and texts.
#pragma once

#include <string>

namespace qv {

// A line break or other control character would split or garble a report's
// line; from `from` on each one is shown as "?", as a terminal shows it. A tab
// stays when `keepTabs` (the text of a line, whose columns it lays out).
inline void MakePrintable(std::string& s, size_t from = 0, bool keepTabs = false) {
  for (size_t i = from; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 32 && !(keepTabs && c == '\t')) || c == 127) s[i] = '?';
  }
}

}  // namespace qv
