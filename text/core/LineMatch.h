// Whether one left and one right line match, differ only in minor ways or
// differ, under a set of text rules; and the character probes for comments
// and literals that the comparison walks with.
#pragma once

#include <cstdint>

#include "rules/core/RulesObject.h"

namespace qv {

enum TLineKind : uint8_t {
  lkMatch = 0,
  lkSimilar = 1,
  lkDifferent = 2,
  lkLeftOnly = 3,
  lkRightOnly = 4,
};

// The comment kind (a MinorMask bit) that begins at p, or 0.
uint32_t CommentStart(const TRulesObject& rules, const char* p);
// 0 when the character at p closes a comment of `kind`, else `kind`. `line`
// is the start of p's line: a closer's first character is never before it.
uint32_t CommentEnd(const char* line, const char* p, uint32_t kind);
// 0x100 for a single quote, 0x200 for a double quote (when enabled), else 0.
uint32_t LiteralStart(const TRulesObject& rules, const char* p);
// 0 when p holds the quote that opened a literal of `kind`, else `kind`.
uint32_t LiteralEnd(const char* p, uint32_t kind);

// Compares two NUL-terminated lines (null: no line on that side). Sets
// `weight` to 1 or 2 for a matching or similar pair, else 0. Allocates nothing.
// `leftNul` and `rightNul` are the bytes that stand for a NUL byte of the file
// in each side's line texts (each side's first terminator byte).
TLineKind CompareLineTexts(const TRulesObject& rules, const char* left, const char* right,
                           int32_t& weight, char leftNul = '\r', char rightNul = '\r');

}  // namespace qv
