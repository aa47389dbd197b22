#include "viewer/core/ViewerText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "folders/core/FoldMech.h"
#include "platform/CharWidth.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::TScriptedPrompt;

std::u32string U(const char* s) { return SplitLineChars(s).Codes; }

// The segments of a half row as "segment:column:text" with the placeholder as
// "#" and a stray byte's digits in brackets.
std::string Segments(const TSideLayout& l) {
  std::string out;
  for (const TTextSegment& s : l.Segments) {
    std::string text;
    for (char32_t c : s.Text) text += c == kPlaceholder ? '#' : c < 128 ? static_cast<char>(c) : '?';
    if (s.Stray) text = "[" + text + "]";
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<int>(s.Segment)) + ":" + std::to_string(s.Column) + ":" + text;
  }
  return out;
}

TEST(LineChars, Utf8SequencesAreCodePointsOtherBytesStray) {
  const char32_t stray = kStrayByte;
  struct Case {
    const char* text;
    bool utf8;
    std::u32string codes;
  } cases[] = {
      {"a\xC3\xA9z", true, {U'a', 0xE9, U'z'}},       // a, e-acute, z
      {"a\xE9z", false, {U'a', stray + 0xE9, U'z'}},  // Latin-1 e-acute: one stray byte
      // Only the stray bytes are stray; the UTF-8 around them stays characters.
      {"\xC3\xA9\xE9\xC3\xA9", false, {0xE9, stray + 0xE9, 0xE9}},
      {"\xC0\xAF", false, {stray + 0xC0, stray + 0xAF}},         // an overlong form
      {"ok\x80", false, {U'o', U'k', stray + 0x80}},             // a lone continuation byte
      {"\xE2\x82x", false, {stray + 0xE2, stray + 0x82, U'x'}},  // a cut sequence
      {"\xFF", false, {stray + 0xFF}},
  };
  for (const Case& c : cases) {
    TLineChars l = SplitLineChars(c.text);
    EXPECT_EQ(l.Utf8, c.utf8) << c.text;
    EXPECT_EQ(l.Codes, c.codes) << c.text;
  }
  EXPECT_EQ(SplitLineChars(nullptr).Codes.size(), 0u);
}

TEST(DifferingMiddle, PrefixThenSuffixWithoutCase) {
  struct Case {
    const char *left, *right;
    uint32_t start, stop;
    int ls, le, rs, re;
  } cases[] = {
      {"abc", "abd", 0, 0, 2, 2, 2, 2},          // "c" against "d"
      {"abc", "ABC", 0, 0, 3, 2, 3, 2},          // nothing differs
      {"  x = 1;", "x = 2;", 0, 0, 6, 6, 4, 4},  // leading blanks are not compared
      {"abXcd", "abcd", 0, 0, 2, 2, 2, 1},       // an insertion: empty right middle
      {"zzabc", "yyabd", 3, 0, 4, 4, 4, 4},      // columns before 3 are not compared
      {"abcQQ", "abdRR", 0, 3, 2, 2, 2, 2},      // nor columns after 3
      // A Latin-1 e-acute against a UTF-8 one: they differ.
      {"caf\xE9", "caf\xC3\xA9", 0, 0, 3, 3, 3, 3},
      // CJK: the third ideograph differs.
      {"\u4e2d\u6587\u7532", "\u4e2d\u6587\u4e59", 0, 0, 2, 2, 2, 2},
      // A combining acute: the "e" it sits on differs with it, never the mark alone.
      {"cafe\u0301", "cafe", 0, 0, 3, 4, 3, 3},
      {"a\u0301b", "a\u0300b", 0, 0, 0, 1, 0, 1},
      // The common suffix does not start with the marks of a differing letter.
      {"x\u0301", "y\u0301", 0, 0, 0, 1, 0, 1},
      // Columns are display columns: two ideographs fill the stop column 3,
      // so the letters after them are not compared.
      {"\u4e2d\u4e2dx", "\u4e2d\u4e2dy", 1, 3, 2, 1, 2, 1},
      {"\u4e2dx", "\u4e2dy", 1, 2, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    TDifferingMiddle m = DifferingMiddle(U(c.left), U(c.right), c.start, c.stop);
    EXPECT_EQ((std::vector<int>{m.LeftStart, m.LeftEnd, m.RightStart, m.RightEnd}),
              (std::vector<int>{c.ls, c.le, c.rs, c.re}))
        << c.left << " | " << c.right;
  }
  // A tab fills the columns to its stop: with tabs of 4, column 5 is the letter after it.
  TDifferingMiddle m = DifferingMiddle(U("\tab"), U("\tac"), 5, 5, 4);
  EXPECT_EQ((std::vector<int>{m.LeftStart, m.LeftEnd, m.RightStart, m.RightEnd}),
            (std::vector<int>{2, 1, 2, 1}));
}

// Byte offsets of a line's characters, and its length after the last.
std::vector<int> CharOffsets(const std::string& line) {
  std::vector<int> offsets;
  const TLineChars chars = SplitLineChars(line.c_str());
  int at = 0;
  for (char32_t c : chars.Codes) {
    offsets.push_back(at);
    if (IsStrayByte(c)) at += 1;
    else at += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  offsets.push_back(at);
  return offsets;
}

// Lines built from pieces that trip a reader of bytes: cut and overlong
// sequences, lone continuation bytes, marks, wide characters, blanks and
// letters in both cases, around long stretches the two lines share.
std::string Piece(std::mt19937& rng) {
  static const char* const kPieces[] = {"a",
                                        "A",
                                        "z",
                                        " ",
                                        "\t",
                                        "\xC3\xA9",
                                        "\xE9",
                                        "\x80",
                                        "\x80\x80\x80\x80",
                                        "\xE2\x82",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98",
                                        "\xF0\x9F\x98\x80",
                                        "\xC0\xAF",
                                        "\xCC\x81",
                                        "e\xCC\x81",
                                        "\xE4\xB8\xAD",
                                        "\xED\xA0\x80",
                                        "\x01",
                                        "xyz"};
  return kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
}

// n combining acute accents.
std::string Marks(int n) {
  std::string m;
  for (int i = 0; i < n; ++i) m += "\xCC\x81";
  return m;
}

TEST(DifferingMiddle, OfLinesAsBytesIsTheMiddleOfTheirCharacters) {
  std::mt19937 rng(11);
  auto pieces = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += Piece(rng);
    return out;
  };
  struct Pair {
    std::string left, right;
    uint32_t start = 0, stop = 0;
  };
  std::vector<Pair> pairs = {
      {"", ""},
      {"abc", "abd"},
      {"  x = 1;  ", "x = 2;"},
      {"same", "SAME"},
      // A run of marks longer than the window's margin, on the differing letter.
      {std::string(40, 'x') + "a" + std::string(60, 'y') + "q",
       std::string(40, 'x') + "b" + std::string(60, 'y') + "q"},
      {std::string(40, 'x') + "e" +
           [] {
             std::string m;
             for (int i = 0; i < 30; ++i) m += "\xCC\x81";
             return m;
           }() +
           std::string(40, 'y'),
       std::string(40, 'x') + "f" +
           [] {
             std::string m;
             for (int i = 0; i < 30; ++i) m += "\xCC\x81";
             return m;
           }() +
           std::string(40, 'y')},
      // The lines differ after a run of marks longer than the window's
      // margin: the middle takes the letter they sit on.
      {"xx" +
           [] {
             std::string m = "e";
             for (int i = 0; i < 30; ++i) m += "\xCC\x81";
             return m;
           }() +
           "y" + std::string(40, 'z'),
       "xx" +
           [] {
             std::string m = "e";
             for (int i = 0; i < 31; ++i) m += "\xCC\x81";
             return m;
           }() +
           "y" + std::string(40, 'z')},
      // The same with a long middle after the marks, and before them.
      {std::string(40, 'x') + "e" + Marks(30) + std::string(100, 'A') + std::string(40, 'y'),
       std::string(40, 'x') + "e" + Marks(30) + "\xCC\x80" + std::string(100, 'B') +
           std::string(40, 'y')},
      {std::string(40, 'x') + std::string(100, 'A') + "e" + Marks(30) + std::string(40, 'y'),
       std::string(40, 'x') + std::string(100, 'B') + "f" + Marks(30) + std::string(40, 'y')},
      // A stray lead byte whose continuation lies past the blanks.
      {std::string(30, 'k') + "\xE2\x82", std::string(30, 'k') + "\xE2\x82\xAC"},
      {"abc\tdefgh", "abc\tdefgX", 5, 9},
  };
  for (int i = 0; i < 6000; ++i) {
    const std::string front = pieces(static_cast<int>(rng() % 30)),
                      back = pieces(static_cast<int>(rng() % 30));
    // Short middles are found in one window, long ones in two.
    const int most = i % 2 ? 4 : 60;
    Pair p{front + pieces(static_cast<int>(rng() % most)) + back,
           front + pieces(static_cast<int>(rng() % most)) + back};
    if (i % 5 == 0)
      p.start = static_cast<uint32_t>(rng() % 8), p.stop = static_cast<uint32_t>(rng() % 40);
    pairs.push_back(p);
  }
  for (const Pair& p : pairs) {
    const TDifferingMiddle chars =
        DifferingMiddle(U(p.left.c_str()), U(p.right.c_str()), p.start, p.stop, 4);
    const std::vector<int> lo = CharOffsets(p.left), ro = CharOffsets(p.right);
    auto at = [](const std::vector<int>& o, int i) {
      return o[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(o.size()) - 1))];
    };
    const TMiddleBytes bytes =
        DifferingMiddleOfLines(p.left.c_str(), p.right.c_str(), p.start, p.stop, 4);
    ASSERT_EQ((std::vector<int>{bytes.LeftStart, bytes.LeftStop, bytes.RightStart, bytes.RightStop}),
              (std::vector<int>{at(lo, chars.LeftStart), at(lo, chars.LeftEnd + 1),
                                at(ro, chars.RightStart), at(ro, chars.RightEnd + 1)}))
        << testing::PrintToString(p.left) << " | " << testing::PrintToString(p.right);
  }
}

// What a layout scrolled by `scroll` shows in the columns [from, to) of
// its line, and in the one before when a character there reaches into them
// (a wide character or a stray byte that scrolling cut): the characters drawn
// from each column, marks with theirs, and their segments.
std::vector<std::string> Cells(const TSideLayout& l, int scroll, int from, int to) {
  std::vector<std::string> cells(static_cast<size_t>(to - from + 1));
  for (const TTextSegment& s : l.Segments) {
    int col = s.Column + scroll;
    int cell = -1;
    for (size_t k = 0; k < s.Text.size(); ++k) {
      const char32_t c = s.Text[k];
      const int w = s.Stray ? 1 : CodeColumns(c);
      if (w > 0) {
        const bool reaches = col >= from || (col == from - 1 && (s.Stray ? k == 0 : w == 2));
        cell = reaches && col >= from - 1 && col < to ? col - from + 1 : -1;
        col += w;
      }
      if (cell >= 0)
        cells[static_cast<size_t>(cell)] += std::to_string(static_cast<int>(s.Segment)) + ":" +
                                            std::to_string(static_cast<uint32_t>(c)) + ";";
    }
  }
  return cells;
}

TEST(LayoutSideText, OnlyTheColumnsShownAreLaidOutAsTheWholeLineShowsThem) {
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    const int n = static_cast<int>(rng() % 200);
    for (int j = 0; j < n; ++j) line += Piece(rng);
    TSideLayoutParams p;
    p.TabWidth = static_cast<int>(rng() % 5);
    p.ShowWhitespace = rng() % 2;
    if (i % 3 == 0)
      p.StartCol = static_cast<uint32_t>(rng() % 30), p.StopCol = static_cast<uint32_t>(rng() % 90);
    const std::vector<int> offsets = CharOffsets(line);
    if (i % 2 == 0 && offsets.size() > 1) {
      const size_t a = rng() % offsets.size(), b = rng() % offsets.size();
      p.MiddleStart = offsets[std::min(a, b)];
      p.MiddleStop = offsets[std::max(a, b)];
    }
    const TSideLayout whole = LayoutSideText(line.c_str(), p);
    p.ScrollCol = static_cast<int>(rng() % 120);
    p.ShowColumns = 1 + static_cast<int>(rng() % 60);
    const TSideLayout shown = LayoutSideText(line.c_str(), p);
    EXPECT_EQ(shown.Columns, whole.Columns) << testing::PrintToString(line);
    EXPECT_EQ(Cells(shown, p.ScrollCol, p.ScrollCol, p.ScrollCol + p.ShowColumns),
              Cells(whole, 0, p.ScrollCol, p.ScrollCol + p.ShowColumns))
        << testing::PrintToString(line) << " scrolled " << p.ScrollCol;
  }
}

TEST(LayoutSideText, SegmentsTabsWhitespaceAndScrolling) {
  struct Case {
    const char* text;
    TSideLayoutParams p;
    const char* segments;
    int columns;
  } cases[] = {
      {"abc", {}, "2:0:abc", 3},
      // The differing middle "c" of "abc" against "abd".
      {"abc", {4, 0, 0, false, 0, 2, 3}, "2:0:ab 3:2:c", 3},
      // Start column 3 and stop column 5: columns 1-2 and 6 on are gray.
      {"abcdefg", {4, 3, 5, false, 0, -1, -2}, "1:0:ab 2:2:cde 5:5:fg", 7},
      {"a b\tc", {4, 0, 0, true, 0, -1, -2}, "2:0:a~b#c", 5},
      {"a\tb", {4, 0, 0, false, 0, -1, -2}, "2:0:a   b", 5},
      {"a\tb", {0, 0, 0, true, 0, -1, -2}, "2:0:a#b", 3},  // tab width 0 counts as 1
      {"abcdef", {4, 0, 0, false, 4, -1, -2}, "2:0:ef", 6},
      {"x\x01y", {}, "2:0:x#y", 3},
      {"\xC3\xA9t\xC3\xA9", {}, "2:0:?t?", 3},  // one column per UTF-8 character
      // A stray byte takes two columns, its hex digits, in a run of its own.
      {"x\xFFy", {}, "2:0:x 2:1:[FF] 2:3:y", 4},
      {"\xC3\xA9\xE9\xE9", {}, "2:0:? 2:1:[E9] 2:3:[E9]", 5},
      // Tab stops count the digits.
      {"\xE9\tb", {4, 0, 0, false, 0, -1, -2}, "2:0:[E9] 2:2:  b", 5},
      // Scrolled by one column: the byte still shows, from column -1.
      {"\xE9z", {4, 0, 0, false, 1, -1, -2}, "2:-1:[E9] 2:1:z", 3},
      {"\xE9z", {4, 0, 0, false, 2, -1, -2}, "2:0:z", 3},
      // The differing middle is the stray byte; the start column counts its two columns.
      {"caf\xE9!", {4, 0, 0, false, 0, 3, 4}, "2:0:caf 3:3:[E9] 4:5:!", 6},
      {"\xE9"
       "abc",
       {4, 3, 0, false, 0, -1, -2},
       "1:0:[E9] 2:2:abc",
       5},
      // East Asian wide characters take two columns, a combining mark none.
      {"\u4e2d\u6587x", {}, "2:0:??x", 5},
      {"e\u0301x", {}, "2:0:e?x", 2},
      // Tab stops count both columns of a wide character.
      {"\u4e2d\tb", {4, 0, 0, false, 0, -1, -2}, "2:0:?  b", 5},
      {"\u4e2d\u6587\u5b57\tb", {4, 0, 0, false, 0, -1, -2}, "2:0:???  b", 9},
      // Scrolled into a wide character: it stands alone from column -1, its mark with it.
      {"\u4e2dx", {4, 0, 0, false, 1, -1, -2}, "2:-1:? 2:1:x", 3},
      {"\u4e2d\u0301x", {4, 0, 0, false, 1, -1, -2}, "2:-1:?? 2:1:x", 3},
      {"\u4e2dx", {4, 0, 0, false, 2, -1, -2}, "2:0:x", 3},
      // The middle, the start and the stop column land on display columns.
      {"ab\u4e2dc", {4, 0, 0, false, 0, 2, 5}, "2:0:ab 3:2:? 4:4:c", 5},
      {"\u4e2dabc", {4, 3, 0, false, 0, -1, -2}, "1:0:? 2:2:abc", 5},
      {"a\u4e2db", {4, 1, 2, false, 0, -1, -2}, "2:0:a? 5:3:b", 4},
      // A mark on the last letter before the stop column stays with it.
      {"ae\u0301b", {4, 1, 2, false, 0, -1, -2}, "2:0:ae? 5:2:b", 3},
  };
  for (const Case& c : cases) {
    TSideLayout l = LayoutSideText(c.text, c.p);
    EXPECT_EQ(Segments(l), c.segments) << c.text;
    EXPECT_EQ(l.Columns, c.columns) << c.text;
  }
}

struct Aligned {
  Aligned(std::string l, std::string r) : left(std::move(l)), right(std::move(r)) {
    cmp.SetLeftStream(&left);
    cmp.SetRightStream(&right);
    cmp.Rules.SetInitialMatch(1);
    cmp.Compare();
  }
  TMemoryStream left, right;
  TTextComparison cmp;
};

std::string Kinds(const TTextComparison& c) {
  std::string out;
  for (int32_t i = 0; i < c.RowCount(); ++i) out += "MSDLR"[c.Row(i).Kind];
  return out;
}

std::string ItemsText(const TDisplayItems& items) {
  std::string out;
  for (const TDisplayItem& i : items) out += std::to_string(i.Row) + (i.SectionStart ? "* " : " ");
  return out;
}

TEST(DisplayItems, SectionsAndModes) {
  // Rows M D D M L M, and one similar row at the end.
  Aligned a("same\nx1\nx2\nkeep\nonly left\nend\nCase\n", "same\ny1\ny2\nkeep\nend\ncase\n");
  ASSERT_EQ(Kinds(a.cmp), "MDDMLMS");
  int sections = -1;
  EXPECT_EQ(ItemsText(BuildDisplayItems(a.cmp, TReportDisplay::ShowAll, sections)),
            "0 1* 2 3* 4* 5* 6* ");
  EXPECT_EQ(sections, 3);
  EXPECT_EQ(ItemsText(BuildDisplayItems(a.cmp, TReportDisplay::JustChanges, sections)), "1* 2 4* 6* ");
  EXPECT_EQ(ItemsText(BuildDisplayItems(a.cmp, TReportDisplay::JustMajorChanges, sections)), "1* 2 4* ");
  int calls = 0;
  auto stopped =
      BuildDisplayItems(a.cmp, TReportDisplay::ShowAll, sections, [&](int32_t) { return ++calls < 2; });
  EXPECT_EQ(stopped.size(), 2u);
}

TEST(DisplayItems, IdenticalFilesHaveNoSections) {
  Aligned a("a\nb\n", "a\nb\n");
  int sections = -1;
  EXPECT_EQ(ItemsText(BuildDisplayItems(a.cmp, TReportDisplay::ShowAll, sections)), "0 1 ");
  EXPECT_EQ(sections, 0);
  EXPECT_TRUE(BuildDisplayItems(a.cmp, TReportDisplay::JustChanges, sections).empty());
}

TEST(DisplayItems, AllRowsHoldOnlyTheSectionStartsAndTakeStraightStretchesAtOnce) {
  std::string l, r;
  for (int i = 0; i < 30000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    l += line;
    if (i == 3000) continue;                       // a left-only line
    r += i == 100 || i == 101 ? "other\n" : line;  // two differing lines
    if (i == 5000) r += "inserted\n";              // a right-only line
  }
  Aligned a(l, r);
  const int32_t rows = a.cmp.RowCount();
  for (TReportDisplay mode :
       {TReportDisplay::ShowAll, TReportDisplay::JustChanges, TReportDisplay::JustMajorChanges}) {
    // What a walk of every row gives.
    std::vector<TDisplayItem> expected;
    int expectedSections = 0;
    bool matching = true;
    for (int32_t row = 0; row < rows; ++row) {
      const uint8_t kind = a.cmp.Row(row).Kind;
      const bool start = (kind == lkMatch) != matching;
      if (start) matching = kind == lkMatch, expectedSections += kind != lkMatch;
      if (mode == TReportDisplay::ShowAll || (mode == TReportDisplay::JustChanges && kind != lkMatch) ||
          kind > lkSimilar)
        expected.push_back({row, start});
    }
    int sections = -1, steps = 0;
    const TDisplayItems items = BuildDisplayItems(a.cmp, mode, sections, [&](int32_t) {
      ++steps;
      return true;
    });
    EXPECT_EQ(sections, expectedSections);
    ASSERT_EQ(items.size(), expected.size());
    size_t i = 0;
    for (const TDisplayItem& item : items) {
      ASSERT_EQ(item.Row, expected[i].Row) << i;
      ASSERT_EQ(item.SectionStart, expected[i].SectionStart) << i;
      ++i;
    }
    for (int from : {-1, 0, 50, 101, 102, 3001, 5001, 20000, static_cast<int>(expected.size()) - 1,
                     static_cast<int>(expected.size())}) {
      int next = -1, prev = -1;
      for (int k = std::max(from, 0); k < static_cast<int>(expected.size()) && next < 0; ++k)
        if (expected[static_cast<size_t>(k)].SectionStart) next = k;
      for (int k = std::min(from, static_cast<int>(expected.size()) - 1); k >= 0 && prev < 0; --k)
        if (expected[static_cast<size_t>(k)].SectionStart) prev = k;
      EXPECT_EQ(items.NextSectionStart(from), next) << from;
      EXPECT_EQ(items.PrevSectionStart(from), prev) << from;
    }
    // The overview's stretches give every item its row's kind.
    std::vector<uint8_t> kinds(items.size(), lkMatch);
    for (const TKindRun& run : DifferingRuns(a.cmp, items))
      for (int32_t k = 0; k < run.Count; ++k) kinds[static_cast<size_t>(run.First + k)] = run.Kind;
    for (size_t k = 0; k < items.size(); ++k) ASSERT_EQ(kinds[k], a.cmp.Row(items[k].Row).Kind) << k;
    // The blocks after the differences are straight stretches, each taken at once.
    if (mode == TReportDisplay::ShowAll) {
      EXPECT_LT(steps, rows / 2);
    }
  }
  // A walk stopped at a straight stretch keeps the rows up to its end.
  int sections = 0;
  const TDisplayItems stopped = BuildDisplayItems(a.cmp, TReportDisplay::ShowAll, sections,
                                                  [](int32_t row) { return row < 8191; });
  EXPECT_EQ(stopped.size() % TLineControl::kBlock, 0u);
  EXPECT_GT(stopped.size(), 0u);
  EXPECT_LT(stopped.size(), static_cast<size_t>(rows));
}

TEST(LineContainsText, CaseAndLongLinesSearchedWhole) {
  const std::string early = std::string(1020, 'x') + "abc";  // ends at byte 1023
  const std::string late = std::string(1021, 'x') + "abc";   // passes byte 1023
  const std::string far = std::string(300000, 'x') + "abc";
  EXPECT_TRUE(LineContainsText("xxabcxx", "ABC", false));
  EXPECT_FALSE(LineContainsText("xxabcxx", "ABC", true));
  EXPECT_TRUE(LineContainsText(early.c_str(), "ABC", false));
  EXPECT_TRUE(LineContainsText(late.c_str(), "ABC", false));
  EXPECT_TRUE(LineContainsText(far.c_str(), "ABC", false));
  EXPECT_FALSE(LineContainsText(far.c_str(), "ABD", false));
  EXPECT_TRUE(LineContainsText(late.c_str(), "abc", true));
  EXPECT_FALSE(LineContainsText(nullptr, "a", true));
}

TEST(ClipboardRowsText, ChoicesMissingTextsAndTabs) {
  Aligned a("l\tone\nleft only\n", "l\tone\n");
  ASSERT_EQ(Kinds(a.cmp), "ML");
  EXPECT_EQ(ClipboardRowsText(a.cmp, {0, 1}, TClipboardChoice::LeftSide), "l\tone\r\nleft only\r\n");
  EXPECT_EQ(ClipboardRowsText(a.cmp, {0, 1}, TClipboardChoice::RightSide), "l\tone\r\n");
  EXPECT_EQ(ClipboardRowsText(a.cmp, {0, 1}, TClipboardChoice::BothSides),
            "l one\tl one\r\nleft only\t\r\n");
  std::string big(150000, 'q');
  Aligned b(big + "\n" + big + "\n", "");
  EXPECT_EQ(ClipboardRowsText(b.cmp, {0, 1}, TClipboardChoice::LeftSide).size(), kClipboardLimit);
}

TEST(MakeBackup, KeepsTheOldContentAndLeavesTheTarget) {
  TempDir d;
  TScriptedPrompt prompt;
  const std::string target = d.Write("a.pas", "old\n");
  EXPECT_EQ(BackupName(target), d / "a.~pa");
  EXPECT_EQ(MakeBackup(target), Answer::Yes);
  EXPECT_EQ(ReadFileBytes(d / "a.~pa"), "old\n");
  EXPECT_EQ(ReadFileBytes(target), "old\n");
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST(MakeBackup, ReadOnlyOldBackupIsOfferedForReplacement) {
  TempDir d;
  const std::string target = d.Write("a.pas", "new\n");
  const std::string backup = d.Write("a.~pa", "older\n");
  ::chmod(backup.c_str(), 0444);
  {
    TScriptedPrompt prompt;
    prompt.Then(Answer::Cancel);
    EXPECT_EQ(MakeBackup(target), Answer::Cancel);
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"Existing backup file is readonly.  Replace anyway?"});
    EXPECT_EQ(ReadFileBytes(backup), "older\n");
  }
  TScriptedPrompt prompt;
  prompt.Then(Answer::Yes);
  EXPECT_EQ(MakeBackup(target), Answer::Yes);
  EXPECT_EQ(ReadFileBytes(backup), "new\n");
}

// A backup name that is a symbolic link (to a read-only file, or to nothing)
// is replaced as a name; the file it reaches keeps its mode and contents.
TEST(MakeBackup, BackupNameThatIsALinkIsReplacedWithoutTouchingWhatItReaches) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling);
    TempDir d;
    const std::string target = d.Write("a.pas", "new\n");
    const std::string other = d.Write("other.txt", "someone else's\n");
    ::chmod(other.c_str(), 0444);
    const std::string backup = d / "a.~pa";
    ASSERT_EQ(::symlink(dangling ? (d / "gone").c_str() : other.c_str(), backup.c_str()), 0);
    TScriptedPrompt prompt;
    EXPECT_EQ(MakeBackup(target), Answer::Yes);
    EXPECT_TRUE(prompt.Asked().empty());
    struct stat st;
    ASSERT_EQ(::lstat(backup.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFileBytes(backup), "new\n");
    ASSERT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(ReadFileBytes(other), "someone else's\n");
  }
}

TEST(MakeBackup, BackupThatCannotBeMadeAsksWithRetry) {
  TempDir d;
  const std::string target = d.Write("a.c", "x\n");
  // A folder in the backup's place cannot be deleted as a file nor linked over.
  d.MakeDir("a.~c");
  TScriptedPrompt prompt;
  prompt.Then(Answer::Retry).Then(Answer::Yes).Then(Answer::No);
  EXPECT_EQ(MakeBackup(target), Answer::No);
  ASSERT_EQ(prompt.Asked().size(), 3u);
  EXPECT_EQ(prompt.Asked()[0].text, "Cannot delete old backup file.  Save anyway?" + (d / "a.~c"));
  EXPECT_EQ(prompt.Asked()[2].text, "Cannot create backup file.  Save anyway?\r" + (d / "a.~c"));
}

TEST(MakeBackup, NameThatIsItsOwnBackupNameIsKeptUnderItsWholeName) {
  TempDir d;
  const std::string target = d.Write("x.~~~", "old\n");
  ASSERT_EQ(BackupName(target), target);
  TScriptedPrompt prompt;
  EXPECT_EQ(MakeBackup(target), Answer::Yes);
  EXPECT_TRUE(prompt.Texts().empty());
  EXPECT_EQ(ReadFileBytes(target), "old\n");
  EXPECT_EQ(ReadFileBytes(target + "~"), "old\n");
}

TEST(MakeBackup, FilesSharingABackupNameKeepTheirOwnBackups) {
  TempDir d;
  const std::string ts = d.Write("x.ts", "ts\n");
  const std::string tsx = d.Write("x.tsx", "tsx\n");
  TScriptedPrompt prompt;
  EXPECT_EQ(MakeBackup(ts), Answer::Yes);
  EXPECT_EQ(MakeBackup(tsx), Answer::Yes);
  EXPECT_EQ(ReadFileBytes(ts + "~"), "ts\n");
  EXPECT_EQ(ReadFileBytes(tsx + "~"), "tsx\n");
  EXPECT_TRUE(prompt.Texts().empty());
}

}  // namespace
}  // namespace qv
