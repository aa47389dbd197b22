// Whether two texts are the same bytes, told before any line is split: a file
// compared with its copy needs no alignment.
#pragma once

#include <cstdint>

#include "text/core/Streams.h"

namespace qv {

struct TSameBytes {
  bool Same = false;
  uint64_t Size = 0;          // bytes of each stream, when Same
  uint64_t LineEndBytes = 0;  // CR and LF bytes of each, when Same and counted
};

// Reads both streams from the start and stops at the first difference. With
// `countLineEnds`, a text found the same has its CR and LF bytes counted.
// Throws EStreamError as the streams do; leaves their positions anywhere.
TSameBytes CompareStreamBytes(TStream& left, TStream& right, bool countLineEnds = false);

// The most lines a text of these bytes (line ends counted) splits into,
// whatever the rules: each line takes at least one byte and one line-end
// byte, but for one piece per chunk of a line longer than a chunk and the
// unterminated last line.
uint64_t MostLines(const TSameBytes& s, uint64_t chunkSize);

}  // namespace qv
