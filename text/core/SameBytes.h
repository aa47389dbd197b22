// Whether two texts are the same bytes, told before any line is split: a file
// compared with its copy needs no alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/core/Streams.h"

namespace qv {

struct TSameBytes {
  bool Same = false;
  uint64_t Size = 0;  // bytes of each stream, when Same
  // Line ends of each, when Same and counted: LF bytes and CR bytes that no
  // LF follows (a pair may be counted twice where a block of the reading
  // ends between its bytes).
  uint64_t LineEnds = 0;
};

// Reads both streams from the start and stops at the first difference. With
// `countLineEnds`, a text found the same has its line ends counted.
// Throws EStreamError as the streams do; leaves their positions anywhere.
TSameBytes CompareStreamBytes(TStream& left, TStream& right, bool countLineEnds = false);

// The line ends among `n` bytes: LF bytes and CR bytes that no LF follows.
uint64_t LineEnds(const char* p, size_t n);

// The most lines a text of these bytes (line ends counted) splits into,
// whatever the rules: each line takes at least one byte and a CR, an LF or a
// CR LF pair to end it, but for one piece per chunk of a line longer than a
// chunk and the unterminated last line.
uint64_t MostLines(const TSameBytes& s, uint64_t chunkSize);

// Whether `bytes` are taken for binary, not text (neither merged nor
// patched): a NUL byte among the first 8000, as git decides.
bool LooksBinary(std::string_view bytes);

}  // namespace qv
