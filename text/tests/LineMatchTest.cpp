/*
 * Checks how a pair of lines is classified under a set of rules and what weight the pair gets.
 * Each table row becomes one test: its fields go into a fresh TRulesObject, CompareLineTexts runs
 * on the two texts, and both the kind it returns and the weight it writes are compared with the
 * row. A second test calls the probes for comments and literals directly on short strings, so a
 * fault in them can be told from one in the classification.
 */
#include "text/core/LineMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using R = TRulesObject;

// Rows fill this struct by position, so a row that sets a late field must also give those before
// it: one with its own tab width has to spell out both columns and the token.
struct MatchCase {
  const char* name;
  const char* left;  // null: no line
  const char* right;
  uint32_t mask;  // MinorMask
  TLineKind kind;
  int32_t weight;
  // Columns count from 1 and both ends are included: 3 to 4 of "XXcd" is "cd". A stop of 0 sets no
  // end, so the defaults compare the whole line.
  uint32_t startCol = 1, stopCol = 0;
  const char* token = "";
  int tab = 4;
};
// GoogleTest finds this by the argument's type and prints the row's name on a failure, in place of
// the struct's raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// The rows that take one bit out show which is which: 0xC lacks 0x2 and makes case count, 0xA
// lacks 0x4 and makes leading blanks count, 0x6 lacks 0x8 and does so for trailing ones.
constexpr uint32_t kDef = 0xE;  // case, leading and trailing whitespace

class CompareLinesTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CompareLinesTest, Classifies) {
  const MatchCase& c = GetParam();
  TRulesObject rules;
  rules.MinorMask = c.mask;
  rules.SetStartCol(c.startCol);
  rules.SetStopCol(c.stopCol);
  rules.CommentToken = c.token;
  rules.TabWidth = c.tab;
  // No row expects -1, so a path that forgets to write the weight fails, also where the expected
  // weight is 0.
  int32_t weight = -1;
  EXPECT_EQ(CompareLineTexts(rules, c.left, c.right, weight), c.kind);
  EXPECT_EQ(weight, c.weight);
}

// The weight is 2 for lines that match or are similar, 1 if what was compared is empty or blank on
// both sides, and 0 for different or one-sided lines. A comment is skipped but the blanks around
// it stay: "x {note}y" leaves "x y" and is similar to it, while "x {note} y" leaves two blanks, an
// embedded run that differs. With tabs of 8, "\tz" has its z in column 9, so columns 9 to 9 match
// eight blanks and a z, but from column 8 the tab meets a blank and the pair is just similar.
INSTANTIATE_TEST_SUITE_P(
    Rules, CompareLinesTest,
    ::testing::Values(
        MatchCase{"Identical", "abc", "abc", kDef, lkMatch, 2},
        MatchCase{"TwoEmpty", "", "", kDef, lkMatch, 1},
        MatchCase{"EmptyAgainstText", "", "x", kDef, lkDifferent, 0},
        MatchCase{"Case", "abc", "ABC", kDef, lkSimilar, 2},
        MatchCase{"CaseIgnoringMinor", "abc", "ABC", kDef | R::kIgnoreMinorDiff, lkMatch, 2},
        MatchCase{"CaseNotMinor", "abc", "ABC", 0xC, lkDifferent, 0},
        MatchCase{"CaseFoldsOnlyAscii", "\xe4", "\xc4", kDef, lkDifferent, 0},
        MatchCase{"TrailingBlanks", "abc", "abc  ", kDef, lkSimilar, 2},
        MatchCase{"TrailingBlanksLeft", "abc \t", "abc", kDef, lkSimilar, 2},
        MatchCase{"TrailingNotMinor", "abc", "abc  ", 0x6, lkDifferent, 0},
        MatchCase{"TabAgainstBlanks", "\tx", "    x", kDef, lkSimilar, 2},
        MatchCase{"TabAgainstBlanksColumnScope", "\tx", "    x", kDef, lkSimilar, 2, 1, 10},
        MatchCase{"LeadingNotMinor", "  x", "x", 0xA, lkDifferent, 0},
        MatchCase{"BlanksAgainstEmpty", "  ", "", kDef, lkSimilar, 1},
        MatchCase{"EmbeddedRun", "a b", "a  b", kDef, lkDifferent, 0},
        MatchCase{"EmbeddedMissing", "ab", "a b", kDef, lkDifferent, 0},
        MatchCase{"EmbeddedRunMinor", "a b", "a  b", kDef | R::kIgnoreEmbeddedWS, lkSimilar, 2},
        MatchCase{"EmbeddedMissingMinor", "ab", "a b", kDef | R::kIgnoreEmbeddedWS, lkSimilar, 2},
        MatchCase{"CurlyInside", "x {abc} y", "x {abd} y", kDef | R::kCurlyBraceComments, lkSimilar, 2},
        MatchCase{"CurlyOneSide", "x y", "x {note}y", kDef | R::kCurlyBraceComments, lkSimilar, 2},
        MatchCase{"CurlyOneSideBlankAfter", "x y", "x {note} y", kDef | R::kCurlyBraceComments,
                  lkDifferent, 0},
        MatchCase{"CurlyOff", "x {abc} y", "x {abd} y", kDef, lkDifferent, 0},
        MatchCase{"LiteralCaseOutside", "s := 'Abc'", "S := 'Abc'", kDef | R::kLiteralsInQuotes,
                  lkSimilar, 2},
        MatchCase{"LiteralCaseInside", "s := 'abc'", "s := 'Abc'", kDef | R::kLiteralsInQuotes,
                  lkDifferent, 0},
        MatchCase{"LiteralOneSide", "x 'a'", "x a", kDef | R::kLiteralsInQuotes, lkDifferent, 0},
        MatchCase{"DoubleQuotedLiteral", "Say \"Hi\"", "say \"hi\"", kDef | R::kLiteralsInDblQuotes,
                  lkDifferent, 0},
        MatchCase{"DoubleQuotesOffCaseIsMinor", "Say \"Hi\"", "say \"hi\"", kDef, lkSimilar, 2},
        MatchCase{"SlashStar", "a /* x */ b", "a /* y */ b", kDef | R::kSlashStarComments, lkSimilar, 2},
        MatchCase{"SlashStarClosesThenCompares", "a /* x */ b", "a /* y */ c",
                  kDef | R::kSlashStarComments, lkDifferent, 0},
        MatchCase{"SlashStarAtLineStart", "/* x */b", "/* yy */b", kDef | R::kSlashStarComments,
                  lkSimilar, 2},
        MatchCase{"ParenStarSelfClosing", "a(*)b", "a(*)b ", kDef | R::kParenStarComments, lkSimilar, 2},
        MatchCase{"ParenStar", "a (* one *) b", "a (* two *) b", kDef | R::kParenStarComments, lkSimilar,
                  2},
        MatchCase{"Fortran", "x = 1 ! one", "x = 1 ! two", kDef | R::kFortranComments, lkSimilar, 2},
        MatchCase{"Token", "x = 1 // one", "x = 1 // two", kDef | R::kTokenComments, lkSimilar, 2, 1, 0,
                  "//"},
        MatchCase{"TokenCaseSensitive", "x REM one", "x rem two", kDef | R::kTokenComments, lkDifferent,
                  0, 1, 0, "REM"},
        MatchCase{"TokenEmptyIsInactive", "x // one", "x // two", kDef | R::kTokenComments, lkDifferent,
                  0},
        MatchCase{"TokenOneSideAtLineEnd", "ab", "a", kDef | R::kTokenComments, lkSimilar, 2, 1, 0, "b"},
        MatchCase{"ColumnsMatch", "abcX", "abcY", kDef, lkMatch, 2, 1, 3},
        MatchCase{"ColumnsShortLine", "ab", "abc", kDef, lkDifferent, 0, 1, 3},
        MatchCase{"ColumnsFromThree", "XXcd", "YYcd", kDef, lkMatch, 2, 3, 4},
        MatchCase{"ColumnsBothShort", "a", "b", kDef, lkMatch, 1, 5, 8},
        MatchCase{"ColumnsAfterTabStop", "\tz", "        z", kDef, lkMatch, 2, 9, 9, "", 8},
        MatchCase{"ColumnsTabAgainstBlank", "\tz", "        z", kDef, lkSimilar, 2, 8, 9, "", 8},
        MatchCase{"ColumnsTabThenSame", "\tz", "\tz", kDef, lkMatch, 2, 9, 9, "", 8},
        MatchCase{"StartColZeroIsOne", "abcX", "abcY", kDef, lkMatch, 2, 0, 3},
        // Columns are display columns: an ideograph fills two, a combining
        // mark none (it goes with its letter), a tab up to its stop after them.
        MatchCase{"ColumnsWideFillsTwo", "\u4e2dX", "\u4e2dY", kDef, lkDifferent, 0, 1, 3},
        MatchCase{"ColumnsAfterWide", "\u4e2dab", "\u6587ab", kDef, lkMatch, 2, 3, 4},
        MatchCase{"ColumnsWideDiffers", "a\u4e2d", "a\u6587", kDef, lkDifferent, 0, 1, 3},
        MatchCase{"ColumnsWideAgainstLetters", "\u4e2d", "ab", kDef, lkDifferent, 0, 1, 2},
        MatchCase{"ColumnsMarkGoesWithItsLetter", "e\u0301x", "e\u0300x", kDef, lkDifferent, 0, 1, 1},
        MatchCase{"ColumnsMarkInside", "e\u0301xy", "e\u0301xz", kDef, lkMatch, 2, 1, 2},
        MatchCase{"ColumnsTabAfterWide", "\u4e2d\tz", "\u4e2d\tq", kDef, lkDifferent, 0, 5, 5, "", 4},
        MatchCase{"ColumnsBeforeTabStopAfterWide", "\u4e2d\tz", "\u4e2d\tz", kDef, lkMatch, 2, 5, 5, "",
                  4},
        MatchCase{"ColumnsTabStopAfterWide", "\u4e2d\tz", "\u4e2d  z", kDef, lkMatch, 2, 5, 5, "", 4},
        MatchCase{"NoRight", "abc", nullptr, kDef, lkLeftOnly, 0},
        MatchCase{"NoLeft", nullptr, "abc", kDef, lkRightOnly, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The start probes answer the flag of the kind that opens at the pointer, or 0. The end probes
// work the other way round: 0 means closed here, and the flag handed back means still open, so a
// scanner can store the result as its new state.
TEST(CommentProbes, KindsAndClosers) {
  TRulesObject r;
  // With every kind switched on at once, an answer depends on the text alone.
  r.MinorMask = R::kCurlyBraceComments | R::kSlashStarComments | R::kParenStarComments |
                R::kFortranComments | R::kTokenComments | R::kLiteralsInQuotes | R::kLiteralsInDblQuotes;
  r.CommentToken = "--";
  EXPECT_EQ(CommentStart(r, "{x"), R::kCurlyBraceComments);
  EXPECT_EQ(CommentStart(r, "/*"), R::kSlashStarComments);
  // Half an opener is none. The string ends soon after, so the probe has to stop at the
  // terminator, as it must for the single "-" below.
  EXPECT_EQ(CommentStart(r, "/x"), 0u);
  EXPECT_EQ(CommentStart(r, "(*"), R::kParenStarComments);
  EXPECT_EQ(CommentStart(r, "!"), R::kFortranComments);
  EXPECT_EQ(CommentStart(r, "--x"), R::kTokenComments);
  EXPECT_EQ(CommentStart(r, "-"), 0u);
  const char* line = "*/ x*/";
  // The closer is recognised on its last character by looking back: at line + 1 the slash has a
  // star before it, while at the star itself the comment is still open.
  EXPECT_EQ(CommentEnd(line, line + 1, R::kSlashStarComments), 0u);
  EXPECT_EQ(CommentEnd(line, line, R::kSlashStarComments), R::kSlashStarComments);
  const char* slash = "/";
  // The first argument is the start of the line and bounds that look back.
  EXPECT_EQ(CommentEnd(slash, slash, R::kSlashStarComments),
            R::kSlashStarComments);  // nothing before it
  EXPECT_EQ(CommentEnd("}", "}", R::kCurlyBraceComments), 0u);
  // A token comment has no closer and lasts to the end of the line.
  EXPECT_EQ(CommentEnd("x", "x", R::kTokenComments), R::kTokenComments);
  EXPECT_EQ(LiteralStart(r, "'"), R::kLiteralsInQuotes);
  EXPECT_EQ(LiteralStart(r, "\""), R::kLiteralsInDblQuotes);
  // A literal is closed by its own kind of quote; the other kind is plain text inside it.
  EXPECT_EQ(LiteralEnd("\"", R::kLiteralsInQuotes), R::kLiteralsInQuotes);
  EXPECT_EQ(LiteralEnd("'", R::kLiteralsInQuotes), 0u);
  // With an empty mask the same characters open nothing.
  r.MinorMask = 0;
  EXPECT_EQ(CommentStart(r, "{"), 0u);
  EXPECT_EQ(LiteralStart(r, "'"), 0u);
}

}  // namespace
}  // namespace qv
