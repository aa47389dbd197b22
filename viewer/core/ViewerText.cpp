#include "viewer/core/ViewerText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "folders/core/FoldMech.h"
#include "platform/CharWidth.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/FolderAt.h"
#include "platform/PathAt.h"

namespace qv {

namespace {

char32_t UpperAscii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool IsBlank(char32_t c) { return c == ' ' || c == '\t'; }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code of the character at p and its length: a stray code and one byte
// where no valid sequence starts.
int NextCode(const unsigned char* p, char32_t& code) {
  const int len = platform::DecodeUtf8(p, code);
  if (len > 0) return len;
  code = kStrayByte + p[0];
  return 1;
}

// Whether byte `pos` starts a character of a text read from `begin`, itself
// a character start. Every byte but a continuation byte starts one (a valid
// sequence holds continuation bytes after its first alone, a stray byte is
// one byte), and a continuation byte starts one unless a valid sequence
// begun at most three bytes before covers it.
bool StartsChar(const unsigned char* t, int begin, int pos) {
  if (pos <= begin || !IsContinuation(t[pos])) return true;
  for (int d = 1; d <= 3 && pos - d >= begin; ++d) {
    if (IsContinuation(t[pos - d])) continue;
    char32_t code;
    return platform::DecodeUtf8(t + pos - d, code) <= d;
  }
  return true;
}

// How many of the n bytes from p on are ASCII other than a tab, each one
// column; eight at a time.
int PlainAscii(const unsigned char* p, int n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  int i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t tabs = w ^ (kOnes * '\t');
    if (((w | ((tabs - kOnes) & ~tabs)) & kHigh) != 0) break;
  }
  while (i < n && p[i] < 0x80 && p[i] != '\t') ++i;
  return i;
}

// The display columns the characters of t[from, len) add to column n, as
// LayoutSideText counts them.
int ColumnsFrom(const unsigned char* t, int from, int len, int n, int tab) {
  int i = from;
  while (i < len) {
    const int plain = PlainAscii(t + i, len - i);
    i += plain;
    n += plain;
    if (i >= len) break;
    const unsigned char b = t[i];
    if (b == '\t') {
      n += tab - n % tab;
      ++i;
    } else if (b < 0x80) {
      ++n;
      ++i;
    } else {
      char32_t c;
      i += NextCode(t + i, c);
      n += CodeColumns(c);
    }
  }
  return n;
}

// A line's characters and the byte offset of each, with the line's length
// after the last.
void SplitWithOffsets(const unsigned char* t, int from, int to, std::u32string& codes,
                      std::vector<int>& offsets) {
  codes.clear();
  offsets.clear();
  int i = from;
  while (i < to) {
    char32_t c;
    offsets.push_back(i);
    i += NextCode(t + i, c);
    codes.push_back(c);
  }
  offsets.push_back(i);
}

// The end of the common prefix of the ranges l and r of the two lines' codes.
void CommonStart(const std::u32string& left, TCharRange l, const std::u32string& right, TCharRange r,
                 int& lf, int& rf) {
  auto at = [](const std::u32string& s, int i) { return s[static_cast<size_t>(i)]; };
  lf = l.First, rf = r.First;
  while (lf <= l.Last && rf <= r.Last && UpperAscii(at(left, lf)) == UpperAscii(at(right, rf)))
    ++lf, ++rf;
  // A character whose marks differ differs whole: the common prefix gives
  // its last character back when a mark follows it on either side.
  while (lf > l.First && ((lf <= l.Last && platform::JoinsPrevious(at(left, lf))) ||
                          (rf <= r.Last && platform::JoinsPrevious(at(right, rf)))))
    --lf, --rf;
}

// The last characters before the common suffix of the ranges, found back
// to lf and rf at most.
void CommonEnd(const std::u32string& left, TCharRange l, const std::u32string& right, TCharRange r,
               int lf, int rf, int& ll, int& rl) {
  auto at = [](const std::u32string& s, int i) { return s[static_cast<size_t>(i)]; };
  ll = l.Last, rl = r.Last;
  while (ll >= lf && rl >= rf && UpperAscii(at(left, ll)) == UpperAscii(at(right, rl))) --ll, --rl;
  // Nor does the common suffix start with the marks of a differing character.
  while (ll < l.Last && rl < r.Last && platform::JoinsPrevious(at(left, ll + 1))) ++ll, ++rl;
}

// The differing middle within the ranges l and r of the two lines' codes.
TDifferingMiddle MiddleWithin(const std::u32string& left, TCharRange l, const std::u32string& right,
                              TCharRange r) {
  TDifferingMiddle m;
  CommonStart(left, l, right, r, m.LeftStart, m.RightStart);
  CommonEnd(left, l, right, r, m.LeftStart, m.RightStart, m.LeftEnd, m.RightEnd);
  return m;
}

unsigned char FoldByte(unsigned char b) {
  return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 32) : b;
}

// How many bytes from a and b on agree, ASCII case ignored, up to n.
int CommonPrefix(const unsigned char* a, const unsigned char* b, int n) {
  int k = 0;
  while (k < n) {
    if (n - k >= 8 && std::memcmp(a + k, b + k, 8) == 0) {
      k += 8;
      continue;
    }
    if (FoldByte(a[k]) != FoldByte(b[k])) break;
    ++k;
  }
  return k;
}

// How many bytes before a and b agree, ASCII case ignored, up to n.
int CommonSuffix(const unsigned char* a, const unsigned char* b, int n) {
  int k = 0;
  while (k < n) {
    if (n - k >= 8 && std::memcmp(a - k - 8, b - k - 8, 8) == 0) {
      k += 8;
      continue;
    }
    if (FoldByte(a[-k - 1]) != FoldByte(b[-k - 1])) break;
    ++k;
  }
  return k;
}

}  // namespace

TLineChars SplitLineChars(const char* text) {
  TLineChars out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  out.Codes.reserve(n);
  for (size_t i = 0; i < n;) {
    char32_t code;
    int len = platform::DecodeUtf8(p + i, code);
    if (len == 0) {
      // Only this byte is stray; decoding starts again at the next one.
      out.Utf8 = false;
      out.Codes.push_back(kStrayByte + p[i]);
      ++i;
      continue;
    }
    out.Codes.push_back(code);
    i += static_cast<size_t>(len);
  }
  return out;
}

int CodeColumns(char32_t c) { return IsStrayByte(c) ? kStrayColumns : platform::CharColumns(c); }

TCharRange SignificantRange(const std::u32string& codes, uint32_t startCol, uint32_t stopCol,
                            int tabWidth) {
  const int tab = tabWidth <= 0 ? 1 : tabWidth;
  const int64_t first = startCol > 1 ? int64_t(startCol) - 1 : 0;
  const bool limited = stopCol >= startCol && stopCol > 0;
  const int n = static_cast<int>(codes.size());
  TCharRange r{n, -1};
  int64_t col = 0;
  bool in = false;
  for (int i = 0; i < n; ++i) {
    const char32_t c = codes[static_cast<size_t>(i)];
    const int w = c == '\t' ? tab - static_cast<int>(col % tab) : CodeColumns(c);
    // A combining mark goes where its character goes.
    if (w > 0 || i == 0) in = col >= first && (!limited || col < int64_t(stopCol));
    if (in) {
      r.First = std::min(r.First, i);
      r.Last = i;
    }
    if (limited && col >= int64_t(stopCol) && !in) break;
    col += w;
  }
  while (r.First <= r.Last && IsBlank(codes[static_cast<size_t>(r.First)])) ++r.First;
  while (r.Last >= r.First && IsBlank(codes[static_cast<size_t>(r.Last)])) --r.Last;
  return r;
}

TDifferingMiddle DifferingMiddle(const std::u32string& left, const std::u32string& right,
                                 uint32_t startCol, uint32_t stopCol, int tabWidth) {
  return MiddleWithin(left, SignificantRange(left, startCol, stopCol, tabWidth), right,
                      SignificantRange(right, startCol, stopCol, tabWidth));
}

TMiddleBytes DifferingMiddleOfLines(const char* left, const char* right, uint32_t startCol,
                                    uint32_t stopCol, int tabWidth) {
  const auto* lt = reinterpret_cast<const unsigned char*>(left ? left : "");
  const auto* rt = reinterpret_cast<const unsigned char*>(right ? right : "");
  const int ln = static_cast<int>(std::strlen(reinterpret_cast<const char*>(lt)));
  const int rn = static_cast<int>(std::strlen(reinterpret_cast<const char*>(rt)));
  std::u32string lc, rc;
  std::vector<int> lo, ro;
  auto bytes = [&](const TDifferingMiddle& m) {
    auto off = [](const std::vector<int>& o, int i) {
      return o[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(o.size()) - 1))];
    };
    return TMiddleBytes{off(lo, m.LeftStart), off(lo, m.LeftEnd + 1), off(ro, m.RightStart),
                        off(ro, m.RightEnd + 1)};
  };
  const bool limited = stopCol >= startCol && stopCol > 0;
  if (startCol > 1 || limited) {
    // The columns are counted on the characters of the whole line.
    SplitWithOffsets(lt, 0, ln, lc, lo);
    SplitWithOffsets(rt, 0, rn, rc, ro);
    return bytes(DifferingMiddle(lc, rc, startCol, stopCol, tabWidth));
  }
  // Every character counts but the blanks at both ends, which are bytes.
  int lf = 0, ll = ln, rf = 0, rl = rn;
  while (lf < ll && IsBlank(lt[lf])) ++lf;
  while (ll > lf && IsBlank(lt[ll - 1])) --ll;
  while (rf < rl && IsBlank(rt[rf])) ++rf;
  while (rl > rf && IsBlank(rt[rl - 1])) --rl;
  // Bytes that agree decode to characters that agree, ASCII case aside, as
  // long as what a character's decoding reads lies among them: so only the
  // characters around the differing bytes are decoded, a margin on each
  // side; the prefix's end is found in a window about it and the suffix's
  // start in another, or both in one when they lie close.
  constexpr int kMargin = 16;
  const int most = std::min(ll - lf, rl - rf);
  const int k = CommonPrefix(lt + lf, rt + rf, most);
  const int m = CommonSuffix(lt + ll, rt + rl, most - k);
  int a = std::max(0, k - kMargin);
  while (a > 0 && !StartsChar(lt, lf, lf + a)) --a;
  // What follows a range is a blank or the line's end, which lengthens no
  // character inside it.
  int z = std::max(0, m - kMargin);
  while (z > 0 && !StartsChar(lt, lf, ll - z)) --z;
  auto whole = [](const std::u32string& c) { return TCharRange{0, static_cast<int>(c.size()) - 1}; };
  const int gap = std::min(ll - lf, rl - rf) - k - m;
  if (gap > 4 * kMargin) {
    // The window of the prefix's end reaches a margin past the first
    // differing byte, to a character start on each side; the suffix's
    // window starts a margin before the last one.
    auto forward = [](const unsigned char* t, int begin, int pos) {
      while (!StartsChar(t, begin, pos)) ++pos;
      return pos;
    };
    auto back = [](const unsigned char* t, int begin, int pos) {
      while (!StartsChar(t, begin, pos)) --pos;
      return pos;
    };
    SplitWithOffsets(lt, lf + a, forward(lt, lf, lf + k + kMargin), lc, lo);
    SplitWithOffsets(rt, rf + a, forward(rt, rf, rf + k + kMargin), rc, ro);
    TMiddleBytes out;
    int pl, pr;
    CommonStart(lc, whole(lc), rc, whole(rc), pl, pr);
    const bool frontEdge =
        (a > 0 && pl == 0) || pl >= static_cast<int>(lc.size()) || pr >= static_cast<int>(rc.size());
    out.LeftStart = lo[static_cast<size_t>(pl)];
    out.RightStart = ro[static_cast<size_t>(std::min(pr, static_cast<int>(ro.size()) - 1))];
    SplitWithOffsets(lt, back(lt, lf, ll - m - kMargin), ll - z, lc, lo);
    SplitWithOffsets(rt, back(rt, rf, rl - m - kMargin), rl - z, rc, ro);
    int el, er;
    CommonEnd(lc, whole(lc), rc, whole(rc), 0, 0, el, er);
    const bool backEdge = el < 1 || er < 1 || (z > 0 && el >= static_cast<int>(lc.size()) - 1);
    out.LeftStop = lo[static_cast<size_t>(el + 1)];
    out.RightStop = ro[static_cast<size_t>(std::max(0, er + 1))];
    if (!frontEdge && !backEdge) return out;
    a = z = 0;
  }
  for (;;) {
    SplitWithOffsets(lt, lf + a, ll - z, lc, lo);
    SplitWithOffsets(rt, rf + a, rl - z, rc, ro);
    const TDifferingMiddle mid = MiddleWithin(lc, whole(lc), rc, whole(rc));
    // A run of marks may carry the middle to the window's edge: then the
    // whole ranges are decoded.
    const bool edge =
        (a > 0 && mid.LeftStart == 0) || (z > 0 && mid.LeftEnd >= static_cast<int>(lc.size()) - 1);
    if (!edge || (a == 0 && z == 0)) return bytes(mid);
    a = z = 0;
  }
}

TSideLayout LayoutSideText(const char* text, const TSideLayoutParams& p) {
  TSideLayout out;
  const auto* t = reinterpret_cast<const unsigned char*>(text ? text : "");
  const int len = static_cast<int>(std::strlen(reinterpret_cast<const char*>(t)));
  const int tab = p.TabWidth <= 0 ? 1 : p.TabWidth;
  const int s = static_cast<int>(p.StartCol);
  const bool limited = p.StopCol >= p.StartCol && p.StopCol > 0;
  const int stop = static_cast<int>(p.StopCol);
  // Past this column nothing is laid out; the columns are only counted.
  const int end = p.ShowColumns > 0 ? p.ScrollCol + p.ShowColumns : std::numeric_limits<int>::max();
  using K = TSegmentKind;
  K seg = K::BeforeStart;
  int n = 0;           // display columns produced from the line start
  bool shown = false;  // whether the last character with columns shows
  auto put = [&](char32_t c, int w) {
    if (w == 0) {
      // A combining mark is drawn with its character.
      if (shown && !out.Segments.empty() && !out.Segments.back().Stray)
        out.Segments.back().Text.push_back(c);
      return;
    }
    shown = n + w > p.ScrollCol;
    if (shown) {
      const int col = n - p.ScrollCol;
      // A wide character that scrolling cut stands alone, from column -1.
      if (col < 0 || out.Segments.empty() || out.Segments.back().Segment != seg ||
          out.Segments.back().Stray || out.Segments.back().Column < 0)
        out.Segments.push_back({seg, col, {}, false, 0});
      out.Segments.back().Text.push_back(c);
      out.Segments.back().Width += w;
    }
    n += w;
  };
  int i = 0;
  while (i < len) {
    // Plain ASCII scrolled off is only counted; the segment it would be in
    // is settled by the next character laid out.
    if (n < p.ScrollCol) {
      int most = std::min(len - i, p.ScrollCol - n);
      for (int at : {p.MiddleStart, p.MiddleStop})
        if (at >= i) most = std::min(most, at - i);
      if (const int plain = PlainAscii(t + i, most)) {
        n += plain;
        i += plain;
        shown = false;
        continue;
      }
    }
    char32_t c;
    const int at = i;
    i += NextCode(t + i, c);
    const int w = CodeColumns(c);
    if (w > 0 && n >= end) {
      i = at;
      break;
    }
    if (w > 0) {
      if (seg == K::BeforeStart && n >= s - 1) seg = K::Leading;
      if (at == p.MiddleStart && seg < K::Middle) seg = K::Middle;
      if (p.MiddleStart >= 0 && at == p.MiddleStop && seg < K::Trailing) seg = K::Trailing;
      if (limited && n >= stop) seg = K::PastStop;
    } else {
      if (at == p.MiddleStart && seg < K::Middle) seg = K::Middle;
    }
    if (IsStrayByte(c)) {
      shown = n + kStrayColumns > p.ScrollCol;
      if (shown) {
        static const char kHex[] = "0123456789ABCDEF";
        const unsigned b = static_cast<unsigned>(c - kStrayByte);
        out.Segments.push_back({seg,
                                n - p.ScrollCol,
                                {char32_t(kHex[b >> 4]), char32_t(kHex[b & 15])},
                                true,
                                kStrayColumns});
      }
      n += kStrayColumns;
    } else if (c == '\t') {
      put(p.ShowWhitespace ? kPlaceholder : U' ', 1);
      while (n % tab != 0) put(U' ', 1);
    } else if (c == ' ') {
      put(p.ShowWhitespace ? U'~' : U' ', 1);
    } else if (c < 32 || c == 0x7F) {
      put(kPlaceholder, 1);
    } else {
      put(c, w);
    }
  }
  out.Columns = ColumnsFrom(t, i, len, n, tab);
  return out;
}

TDisplayItems TDisplayItems::AllRows(int32_t count, std::vector<int32_t> starts) {
  TDisplayItems items;
  items.all_ = true;
  items.count_ = count;
  items.starts_ = std::move(starts);
  return items;
}

TDisplayItem TDisplayItems::operator[](size_t i) const {
  if (!all_) return items_[i];
  const auto row = static_cast<int32_t>(i);
  return {row, std::binary_search(starts_.begin(), starts_.end(), row)};
}

int TDisplayItems::NextSectionStart(int from) const {
  from = std::max(from, 0);
  if (all_) {
    auto it = std::lower_bound(starts_.begin(), starts_.end(), from);
    return it == starts_.end() || *it >= count_ ? -1 : *it;
  }
  for (size_t i = static_cast<size_t>(from); i < items_.size(); ++i)
    if (items_[i].SectionStart) return static_cast<int>(i);
  return -1;
}

int TDisplayItems::PrevSectionStart(int from) const {
  from = std::min(from, static_cast<int>(size()) - 1);
  if (all_) {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), from);
    return it == starts_.begin() ? -1 : *(it - 1);
  }
  for (int i = from; i >= 0; --i)
    if (items_[static_cast<size_t>(i)].SectionStart) return i;
  return -1;
}

TDisplayItems BuildDisplayItems(const TTextComparison& cmp, TReportDisplay mode, int& sections,
                                const std::function<bool(int32_t row)>& step) {
  sections = 0;
  bool matching = true;
  const int32_t count = cmp.RowCount();
  // Whether a row of this kind starts a section.
  auto starts = [&](uint8_t kind) {
    const bool isMatch = kind == lkMatch;
    if (isMatch == matching) return false;
    matching = isMatch;
    if (!isMatch) ++sections;
    return true;
  };
  if (mode == TReportDisplay::ShowAll) {
    // A straight stretch is one kind throughout: only its first row is looked at.
    std::vector<int32_t> sectionRows;
    int32_t row = 0;
    while (row < count) {
      int32_t n = 0;
      TLineRow first{};
      const TLineRow* rows = cmp.RowSpan(row, n, first);
      if (!rows) {
        if (starts(first.Kind)) sectionRows.push_back(row);
        row += n;
        if (step && !step(row - 1)) break;
        continue;
      }
      bool stopped = false;
      for (int32_t i = 0; i < n && !stopped; ++i, ++row) {
        if (starts(rows[i].Kind)) sectionRows.push_back(row);
        stopped = step && !step(row);
      }
      if (stopped) break;
    }
    return TDisplayItems::AllRows(row, std::move(sectionRows));
  }
  std::vector<TDisplayItem> items;
  for (int32_t row = 0; row < count; ++row) {
    const uint8_t kind = cmp.Row(row).Kind;
    const bool start = starts(kind);
    bool hidden = (mode == TReportDisplay::JustChanges && kind == lkMatch) ||
                  (mode == TReportDisplay::JustMajorChanges && kind <= lkSimilar);
    if (!hidden) items.push_back({row, start});
    if (step && !step(row)) break;
  }
  return TDisplayItems(std::move(items));
}

std::vector<TKindRun> DifferingRuns(const TTextComparison& cmp, const TDisplayItems& items) {
  std::vector<TKindRun> runs;
  auto add = [&](int32_t item, int32_t n, uint8_t kind) {
    if (kind == lkMatch || n == 0) return;
    if (!runs.empty() && runs.back().Kind == kind && runs.back().First + runs.back().Count == item)
      runs.back().Count += n;
    else runs.push_back({item, n, kind});
  };
  const auto count = static_cast<int32_t>(items.size());
  if (!items.AllRowsShown()) {
    for (int32_t item = 0; item < count; ++item)
      add(item, 1, cmp.Row(items[static_cast<size_t>(item)].Row).Kind);
    return runs;
  }
  // Item i is row i: the rows are read a span at a time, a straight stretch at once.
  for (int32_t row = 0; row < count;) {
    int32_t n = 0;
    TLineRow first{};
    const TLineRow* rows = cmp.RowSpan(row, n, first);
    n = std::min(n, count - row);
    if (!rows) add(row, n, first.Kind);
    else
      for (int32_t i = 0; i < n; ++i) add(row + i, 1, rows[i].Kind);
    row += n;
  }
  return runs;
}

// An empty text is found in any line that is not null. Bytes of multi-byte characters lie outside
// a to z and so pass through the upper-casing unchanged.
bool LineContainsText(const char* line, const std::string& text, bool matchCase) {
  if (!line) return false;
  std::string_view hay(line);
  if (matchCase) return hay.find(text) != std::string_view::npos;
  auto up = [](std::string_view s) {
    std::string u(s);
    for (char& c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
  };
  return up(hay).find(up(text)) != std::string::npos;
}

std::string RowLimitNote(const TTextComparison& cmp) {
  if (!cmp.RowLimitReached()) return {};
  int32_t left = -1, right = -1;
  for (int32_t r = cmp.RowCount() - 1; r >= 0 && (left < 0 || right < 0); --r) {
    if (left < 0) left = cmp.Row(r).LeftLine;
    if (right < 0) right = cmp.Row(r).RightLine;
  }
  auto line = [](int32_t n) { return n < 0 ? std::string("-") : std::to_string(n + 1); };
  return "Too many lines: stopped at line " + line(left) + " | " + line(right);
}

std::string ClipboardRowsText(TTextComparison& cmp, const std::vector<int32_t>& rows,
                              TClipboardChoice choice) {
  std::string out;
  auto blanked = [](const char* t) {
    std::string s(t);
    for (char& c : s)
      if (c == '\t') c = ' ';
    return s;
  };
  for (int32_t row : rows) {
    const char* l = cmp.LeftText(row);
    const char* r = cmp.RightText(row);
    bool wrote = false;
    if (choice == TClipboardChoice::LeftSide && l) out += l, wrote = true;
    if (choice == TClipboardChoice::RightSide && r) out += r, wrote = true;
    if (choice == TClipboardChoice::BothSides) {
      if (l) out += blanked(l), wrote = true;
      // Written even when a side is missing, so that a right text stays in the second column.
      out += '\t';
      if (r) out += blanked(r), wrote = true;
    }
    // An empty line still counts as written and gets its line end; only a null text does not.
    if (wrote) out += "\r\n";
    if (out.size() >= kClipboardLimit) break;
  }
  if (out.size() > kClipboardLimit) out.resize(kClipboardLimit);
  return out;
}

namespace {

std::string FolderPartOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

bool FolderOfFile(const std::string& file, platform::TReplaceOptions& where) {
  struct stat st;
  if (!platform::StatAnyPath(FolderPartOf(file), st)) return false;
  where.checkFolder = true;
  where.folderDevice = st.st_dev;
  where.folderInode = st.st_ino;
  return true;
}

std::string FolderChangedText(const std::string& file) {
  return "The folder of " + file +
         " is no longer the one the file was read from (it was replaced, moved or turned into a "
         "link), so nothing was written there.";
}

Answer MakeBackup(const std::string& target, const platform::TReplaceOptions& where) {
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // Every step acts in the one folder opened here, checked when asked.
  platform::TFd dir(platform::OpenPath(FolderPartOf(target), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (dir && where.checkFolder &&
      (::fstat(dir.get(), &st) != 0 || st.st_dev != where.folderDevice ||
       st.st_ino != where.folderInode)) {
    ShowMessage(MsgKind::Error, "Cannot create backup file.\r" + FolderChangedText(target));
    return Answer::Cancel;
  }
  // The name no other file of the folder shares (x.ts and x.tsx).
  std::string chosen = dir ? ChooseBackupName(dir.get(), name) : std::string();
  if (chosen.empty()) chosen = BackupName(name);
  const std::string backup = prefix + chosen;
  Answer answer = Answer::Yes;
  if (dir && chosen != name && platform::StatEntryAt(dir.get(), chosen, st)) {
    // A symbolic link under the backup name is replaced as a name: the file
    // it reaches belongs to someone else, so neither its mode is asked about
    // nor changed.
    const bool link = S_ISLNK(st.st_mode);
    do {
      answer = Answer::Yes;
      struct stat now;
      if (!link && platform::StatEntryAt(dir.get(), chosen, now) && !(now.st_mode & S_IWUSR)) {
        answer = ShowMessage(MsgKind::Confirmation, "Existing backup file is readonly.  Replace anyway?",
                             MsgButtons::YesCancel);
        if (answer == Answer::Yes) platform::SetReadOnlyAt(dir.get(), chosen, false, false);
      }
      if (answer == Answer::Yes && !platform::RemoveFileAt(dir.get(), chosen))
        answer = ShowMessage(MsgKind::Warning, "Cannot delete old backup file.  Save anyway?" + backup,
                             MsgButtons::YesNoCancelRetry);
    } while (answer == Answer::Retry);
  }
  if (answer == Answer::Cancel) return Answer::Cancel;
  // Nothing to keep when the target does not exist yet (a new merge output).
  if (answer == Answer::Yes && dir && ::fstatat(dir.get(), name.c_str(), &st, 0) == 0) {
    while (chosen == name || !platform::KeepUnderSecondNameAt(dir.get(), name, chosen)) {
      answer = ShowMessage(MsgKind::Warning, "Cannot create backup file.  Save anyway?\r" + backup,
                           MsgButtons::YesNoCancelRetry);
      if (answer != Answer::Retry) break;
      answer = Answer::Yes;
    }
  }
  return answer;
}

bool FileIsReadOnly(const std::string& path) {
  struct stat st;
  // A file that cannot be examined counts as not read-only.
  return platform::StatAnyPath(path, st) && !(st.st_mode & S_IWUSR);
}

bool FileWriteTime(const std::string& path, int64_t& time) {
  struct stat st;
  if (!platform::StatAnyPath(path, st)) return false;
  time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace qv
