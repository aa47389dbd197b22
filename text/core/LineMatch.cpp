#include "text/core/LineMatch.h"

#include <algorithm>
#include <cstring>

#include "platform/CharWidth.h"

namespace qv {

namespace {

using R = TRulesObject;

inline bool IsWS(char c) { return c == ' ' || c == '\t'; }

// Only ASCII letters fold: 'a' (97) becomes 65, while bytes above 127 keep their value and must be
// equal to match.
inline unsigned char Fold(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// The character at p as the column scope walks it: its bytes, with the
// combining marks after it, and the display columns it fills (a tab aside).
struct TColumnChar {
  int Len = 1;
  int Columns = 1;
};

TColumnChar ColumnChar(const char* p) {
  TColumnChar c;
  if (static_cast<unsigned char>(*p) >= 0x80) c.Columns = std::max(platform::Utf8Columns(p, c.Len), 1);
  else if (!*p) return c;
  while (static_cast<unsigned char>(p[c.Len]) >= 0x80) {
    char32_t code;
    const int n = platform::DecodeUtf8(reinterpret_cast<const unsigned char*>(p + c.Len), code);
    if (n == 0 || !platform::JoinsPrevious(code)) break;
    c.Len += n;
  }
  return c;
}

}  // namespace

uint32_t CommentStart(const TRulesObject& rules, const char* p) {
  const uint32_t mask = rules.MinorMask;
  const char c = *p;
  if (c == '{' && (mask & R::kCurlyBraceComments)) return R::kCurlyBraceComments;
  if (c == '/' && p[1] == '*' && (mask & R::kSlashStarComments)) return R::kSlashStarComments;
  if (c == '(' && p[1] == '*' && (mask & R::kParenStarComments)) return R::kParenStarComments;
  if (c == '!' && (mask & R::kFortranComments)) return R::kFortranComments;
  // An empty token would pass the loop without a test and begin a comment at every character,
  // hence the check.
  if ((mask & R::kTokenComments) && !rules.CommentToken.empty()) {
    const std::string& tok = rules.CommentToken;
    for (size_t i = 0; i < tok.size(); ++i) {
      // A line holds no NUL but its end: nothing past it may be read.
      if (p[i] == '\0' || p[i] != tok[i]) return 0;
    }
    return R::kTokenComments;
  }
  return 0;
}

uint32_t CommentEnd(const char* line, const char* p, uint32_t kind) {
  switch (kind) {
    case R::kCurlyBraceComments: return *p == '}' ? 0 : kind;
    case R::kSlashStarComments: return (*p == '/' && p > line && p[-1] == '*') ? 0 : kind;
    case R::kParenStarComments: return (*p == ')' && p > line && p[-1] == '*') ? 0 : kind;
    // Fortran and token comments have no closer, so they run to the end of the line.
    default: return kind;
  }
}

uint32_t LiteralStart(const TRulesObject& rules, const char* p) {
  if (*p == '\'' && rules.LiteralsInQuotes()) return R::kLiteralsInQuotes;
  if (*p == '"' && rules.LiteralsInDblQuotes()) return R::kLiteralsInDblQuotes;
  return 0;
}

uint32_t LiteralEnd(const char* p, uint32_t kind) {
  if (kind == R::kLiteralsInQuotes && *p == '\'') return 0;
  if (kind == R::kLiteralsInDblQuotes && *p == '"') return 0;
  return kind;
}

namespace {

// Both sides stand for NUL by the same byte, which neither holds otherwise.
struct SameNulChars {
  static bool Eq(char a, char b) { return a == b; }
  static bool EqFold(char a, char b) { return Fold(a) == Fold(b); }
  static bool SameText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
};

// Each side stands for NUL by its own first terminator byte, which the other
// side may hold as a real character: a NUL only ever matches a NUL.
struct SideNulChars {
  char left, right;
  // With left '\r' and right '\n', the pair '\r', '\n' is equal (both NUL), but '\n', '\n' is not:
  // the left one is a real character.
  bool Eq(char a, char b) const { return a == left ? b == right : (b != right && a == b); }
  bool EqFold(char a, char b) const { return (a == left || b == right) ? Eq(a, b) : Fold(a) == Fold(b); }
  bool SameText(const char* a, const char* b) const {
    for (; *a && *b; ++a, ++b)
      if (!Eq(*a, *b)) return false;
    // The loop stops at the first terminator; the texts are the same only if both ended there.
    return *a == *b;
  }
};

template <class Chars>
TLineKind CompareImpl(const TRulesObject& rules, const char* left, const char* right, int32_t& weight,
                      const Chars& ch) {
  weight = 0;
  if (!left) return lkRightOnly;
  if (!right) return lkLeftOnly;

  const char* lStart = left;
  const char* rStart = right;
  const char* lLast = nullptr;
  const char* rLast = nullptr;
  bool identical = true;

  // A start column of 0 is read as 1.
  const uint32_t startCol = std::max<uint32_t>(rules.StartCol(), 1);
  const uint32_t stopCol = rules.StopCol();
  if (stopCol < startCol) {
    if (ch.SameText(left, right)) {
      weight = *left ? 2 : 1;
      return lkMatch;
    }
    identical = false;
    size_t ll = std::strlen(left), rl = std::strlen(right);
    lLast = ll ? left + ll - 1 : left;
    rLast = rl ? right + rl - 1 : right;
  } else {
    // A character other than a tab fills its display columns: an East Asian
    // wide one two, with its combining marks.
    const uint32_t tab = rules.TabWidth > 0 ? static_cast<uint32_t>(rules.TabWidth) : 1;
    const char* lc = left;
    const char* rc = right;
    TColumnChar lch = ColumnChar(lc), rch = ColumnChar(rc);
    int lUsed = 0, rUsed = 0;
    for (uint32_t c = 1; c <= stopCol; ++c) {
      if (c <= startCol) {
        lStart = lc;
        rStart = rc;
      }
      if (*lc == '\0' && *rc == '\0') break;
      if (c >= startCol) {
        if (lch.Len == 1 && rch.Len == 1) {
          if (!ch.Eq(*lc, *rc)) identical = false;
        } else if (lch.Len != rch.Len || std::memcmp(lc, rc, static_cast<size_t>(lch.Len)) != 0) {
          // A sequence holds no byte below 0x80, so neither side's NUL.
          identical = false;
        }
        if (*lc) lLast = lc + lch.Len - 1;
        if (*rc) rLast = rc + rch.Len - 1;
      }
      auto step = [&](const char*& p, TColumnChar& pc, int& used) {
        if (!*p) return;
        if (*p == '\t' ? c % tab != 0 : ++used < pc.Columns) return;
        p += pc.Len;
        used = 0;
        pc = ColumnChar(p);
      };
      step(lc, lch, lUsed);
      step(rc, rch, rUsed);
    }
  }
  if (*lStart == '\0' || !lLast) lLast = lStart;
  if (*rStart == '\0' || !rLast) rLast = rStart;

  TLineKind kind = lkMatch;
  if (!identical) {
    uint32_t flags = 0;
    const char* p = lStart;
    const char* q = rStart;

    // Leading whitespace.
    while (IsWS(*p) && p <= lLast) {
      if (ch.Eq(*p, *q)) ++q;
      else flags |= R::kIgnoreLeadingWS;
      ++p;
    }
    lStart = p;
    while (IsWS(*q) && q <= rLast) {
      flags |= R::kIgnoreLeadingWS;
      ++q;
    }

    // Trailing whitespace.
    if (*p) {
      while (lLast >= p && IsWS(*lLast)) {
        if (rLast >= right && ch.Eq(*lLast, *rLast)) --rLast;
        else flags |= R::kIgnoreTrailingWS;
        --lLast;
      }
    }
    if (*q) {
      while (rLast >= q && IsWS(*rLast)) {
        flags |= R::kIgnoreTrailingWS;
        --rLast;
      }
    }

    // Under rules without comment or literal syntax none can begin: the
    // character loop need not ask at every step.
    const uint32_t mask = rules.MinorMask;
    const bool comments = (mask & (R::kCurlyBraceComments | R::kSlashStarComments |
                                   R::kParenStarComments | R::kFortranComments)) ||
                          ((mask & R::kTokenComments) && !rules.CommentToken.empty());
    const bool literals = rules.LiteralsInQuotes() || rules.LiteralsInDblQuotes();
    kind = lkSimilar;
    while (p <= lLast || q <= rLast) {
      // Embedded whitespace.
      if (IsWS(*p) || IsWS(*q)) {
        while (IsWS(*p) && p <= lLast) {
          if (ch.Eq(*p, *q)) ++q;
          else flags |= R::kIgnoreEmbeddedWS;
          ++p;
        }
        while (IsWS(*q) && q <= rLast) {
          flags |= R::kIgnoreEmbeddedWS;
          ++q;
        }
      }
      // Comments: any difference inside one is of the comment's own kind.
      uint32_t cl = comments ? CommentStart(rules, p) : 0, cr = comments ? CommentStart(rules, q) : 0;
      if (cl || cr) {
        while (cl && p <= lLast) {
          if (cr && ch.EqFold(*p, *q)) {
            cr = CommentEnd(right, q, cr);
            ++q;
          } else {
            flags |= cl;
          }
          cl = CommentEnd(left, p, cl);
          ++p;
        }
        while (cr && q <= rLast) {
          flags |= cr;
          cr = CommentEnd(right, q, cr);
          ++q;
        }
      }
      // Literals must match exactly.
      uint32_t ll = literals ? LiteralStart(rules, p) : 0, lr = literals ? LiteralStart(rules, q) : 0;
      if (ll || lr) {
        if (ll) ++p;
        if (lr) ++q;
        while (ll && p <= lLast) {
          if (lr && ch.Eq(*p, *q)) {
            lr = LiteralEnd(q, lr);
            ++q;
          } else {
            kind = lkDifferent;
          }
          ll = LiteralEnd(p, ll);
          ++p;
        }
        while (lr && q <= rLast) {
          kind = lkDifferent;
          lr = LiteralEnd(q, lr);
          ++q;
        }
      }
      // One character.
      if (ch.Eq(*p, *q)) {
        ++q;
      } else if (ch.EqFold(*p, *q)) {
        flags |= R::kIgnoreCase;
        ++q;
      } else {
        kind = lkDifferent;
        break;
      }
      ++p;
    }

    if (kind == lkSimilar) {
      flags &= ~rules.MinorMask;
      if (flags) kind = lkDifferent;
      else if (rules.IgnoreMinorDiff()) kind = lkMatch;
    }
  }

  if (kind != lkDifferent) weight = *lStart ? 2 : 1;
  return kind;
}

}  // namespace

TLineKind CompareLineTexts(const TRulesObject& rules, const char* left, const char* right,
                           int32_t& weight, char leftNul, char rightNul) {
  // The choice is made once per pair, so the character loop carries no test for it. When both
  // bytes are equal, plain comparison already pairs NUL with NUL.
  if (leftNul == rightNul) return CompareImpl(rules, left, right, weight, SameNulChars{});
  return CompareImpl(rules, left, right, weight, SideNulChars{leftNul, rightNul});
}

}  // namespace qv
