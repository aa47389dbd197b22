#include "text/core/TextComparison.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "shell/testsupport/ScriptedPrompt.h"
#include "text/core/SideWriter.h"

namespace qv {
namespace {

// The last line gets a line feed too, so {"a", "b"} becomes "a\nb\n", and an empty list becomes an
// empty text.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Both ends are included, so Numbered("m", 1, 10) gives m1 to m10. The list is empty when from is
// above to.
std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

std::vector<std::string> Cat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Rows as "left/right/kind", with "-" for a missing line and the kind as
// M(atch) S(imilar) D(ifferent) L(eft only) R(ight only).
std::string Rows(TTextComparison& c) {
  std::string out;
  for (int32_t i = 0; i < c.RowCount(); ++i) {
    const TLineRow& r = c.Row(i);
    if (!out.empty()) out += ' ';
    // The kind is an index into the five letters, so their order must follow the numeric values of
    // the kinds, from 0 for M to 4 for R. A new kind needs a letter here before a test can print
    // it.
    out += (r.LeftLine < 0 ? "-" : std::to_string(r.LeftLine)) + "/" +
           (r.RightLine < 0 ? "-" : std::to_string(r.RightLine)) + "/" + "MSDLR"[r.Kind];
  }
  return out;
}

// Members are destroyed in reverse order, so c goes before the streams whose addresses it was
// given; keep it declared last. Tests set rules and limits on c between construction and Run,
// which returns 0 when the comparison finished and -1 when a row limit or a cancel stopped it.
struct Pair {
  Pair(std::string left, std::string right) : l(std::move(left)), r(std::move(right)) {}
  int Run() {
    c.SetLeftStream(&l);
    c.SetRightStream(&r);
    return c.Compare();
  }
  TMemoryStream l, r;
  TTextComparison c;
};

// Every line of each side in exactly one row, line numbers increasing.
void ExpectComplete(TTextComparison& c) {
  // The counters hold the zero-based line due next on each side, so a skipped, repeated or
  // misplaced line breaks the equality. The totals at the end catch lines missing from the tail,
  // which means a comparison cut short by a limit or a cancel fails here.
  int32_t nextL = 0, nextR = 0;
  for (int32_t i = 0; i < c.RowCount(); ++i) {
    const TLineRow& r = c.Row(i);
    if (r.LeftLine >= 0) {
      EXPECT_EQ(r.LeftLine, nextL++) << "row " << i;
    }
    if (r.RightLine >= 0) {
      EXPECT_EQ(r.RightLine, nextR++) << "row " << i;
    }
    EXPECT_FALSE(r.LeftLine < 0 && r.RightLine < 0);
  }
  EXPECT_EQ(nextL, c.LeftCount());
  EXPECT_EQ(nextR, c.RightCount());
}

struct AlignCase {
  const char* name;
  std::vector<std::string> left, right;
  std::string rows;
  uint32_t initialMatch = 10;
  uint32_t skew = 500;
  bool suppress = false;
};
void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }

class AlignTest : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignTest, Rows) {
  const AlignCase& a = GetParam();
  Pair p(Join(a.left), Join(a.right));
  p.c.Rules.SetInitialMatch(a.initialMatch);
  p.c.Rules.SetSkewTolerance(a.skew);
  p.c.Rules.SetSuppressRecursion(a.suppress);
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(Rows(p.c), a.rows);
  ExpectComplete(p.c);
}

const auto kTen = Numbered("m", 1, 10);
const auto kNine = Numbered("m", 1, 9);

INSTANTIATE_TEST_SUITE_P(
    Cases, AlignTest,
    ::testing::Values(
        AlignCase{"BothEmpty", {}, {}, ""}, AlignCase{"LeftEmpty", {}, {"a", "b"}, "-/0/R -/1/R"},
        AlignCase{"Identical", {"a", "b", "c"}, {"a", "b", "c"}, "0/0/M 1/1/M 2/2/M"},
        AlignCase{"SimilarLinesInARun", {"a", "B", "c"}, {"a", "b", "c"}, "0/0/M 1/1/S 2/2/M"},
        AlignCase{"AllDifferentPairStraight", {"a", "b", "c"}, {"x", "y"}, "0/0/D 1/1/D 2/-/L"},
        AlignCase{"InsertedBlock", Cat({Numbered("a", 1, 12), {"x", "y", "z"}, Numbered("b", 1, 12)}),
                  Cat({Numbered("a", 1, 12), Numbered("b", 1, 12)}),
                  "0/0/M 1/1/M 2/2/M 3/3/M 4/4/M 5/5/M 6/6/M 7/7/M 8/8/M 9/9/M 10/10/M 11/11/M "
                  "12/-/L 13/-/L 14/-/L "
                  "15/12/M 16/13/M 17/14/M 18/15/M 19/16/M 20/17/M 21/18/M 22/19/M 23/20/M 24/21/M "
                  "25/22/M 26/23/M"},
        AlignCase{"ChangedLineBetweenRuns", Cat({kTen, {"old"}, kTen}), Cat({kTen, {"new"}, kTen}),
                  "0/0/M 1/1/M 2/2/M 3/3/M 4/4/M 5/5/M 6/6/M 7/7/M 8/8/M 9/9/M 10/10/D "
                  "11/11/M 12/12/M 13/13/M 14/14/M 15/15/M 16/16/M 17/17/M 18/18/M 19/19/M 20/20/M"},
        // Nine lines weigh 18 of the 20 the top level needs; the level below (5) takes them.
        AlignCase{"NineLinesAnchorAtLevelFive", Cat({{"x"}, kNine, {"y"}}), Cat({kNine, {"z"}}),
                  "0/-/L 1/0/M 2/1/M 3/2/M 4/3/M 5/4/M 6/5/M 7/6/M 8/7/M 9/8/M 10/9/D"},
        AlignCase{"NineLinesWithoutRecursion", Cat({{"x"}, kNine, {"y"}}), Cat({kNine, {"z"}}),
                  "0/0/D 1/1/D 2/2/D 3/3/D 4/4/D 5/5/D 6/6/D 7/7/D 8/8/D 9/9/D 10/-/L", 10, 500, true},
        AlignCase{"TenLinesAnchorAtTheTop", Cat({{"x"}, kTen}), Cat({kTen}),
                  "0/-/L 1/0/M 2/1/M 3/2/M 4/3/M 5/4/M 6/5/M 7/6/M 8/7/M 9/8/M 10/9/M", 10, 500, true},
        // Six empty lines weigh 6 of the 10 needed; six lines with content would anchor.
        AlignCase{"EmptyLinesWeighLess",
                  {"x", "", "", "", "", "", "", "y"},
                  {"", "", "", "", "", "", "z"},
                  "0/0/D 1/1/M 2/2/M 3/3/M 4/4/M 5/5/M 6/6/D 7/-/L",
                  5,
                  500,
                  true},
        AlignCase{"LinesWithContentAnchor", Cat({{"x"}, Numbered("c", 1, 6), {"y"}}),
                  Cat({Numbered("c", 1, 6), {"z"}}), "0/-/L 1/0/M 2/1/M 3/2/M 4/3/M 5/4/M 6/5/M 7/6/D",
                  5, 500, true},
        // A block shifted by more than the skew tolerance is never paired up.
        AlignCase{"SkewBeyondTolerance", Cat({{"p", "q", "r"}, Numbered("s", 1, 4)}),
                  Cat({Numbered("s", 1, 4), Numbered("u", 1, 4)}),
                  "0/0/D 1/1/D 2/2/D 3/3/D 4/4/D 5/5/D 6/6/D -/7/R", 2, 2, true},
        AlignCase{"SkewWithinTolerance", Cat({{"p", "q", "r"}, Numbered("s", 1, 4)}),
                  Cat({Numbered("s", 1, 4), Numbered("u", 1, 4)}),
                  "0/-/L 1/-/L 2/-/L 3/0/M 4/1/M 5/2/M 6/3/M -/4/R -/5/R -/6/R -/7/R", 2, 3, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Align, OneSideWithoutStreamIsAllKindZero) {
  TMemoryStream r("a\nb\n");
  TTextComparison c;
  EXPECT_TRUE(c.SetLeftStream(nullptr));
  EXPECT_TRUE(c.SetRightStream(&r));
  EXPECT_EQ(c.Compare(), 0);
  // With no stream on one side the rows keep kind 0, printed as M, although the left line is
  // missing. An M therefore does not prove that a row has both lines.
  EXPECT_EQ(Rows(c), "-/0/M -/1/M");
  EXPECT_EQ(c.LeftText(0), nullptr);
  EXPECT_STREQ(c.RightText(1), "b");
  // Line numbers count from 1, so row 1 gives 2, while 0 stands for a missing line, whose text is
  // null.
  EXPECT_EQ(c.LeftLineNumber(0), 0);
  EXPECT_EQ(c.RightLineNumber(1), 2);
}

TEST(Align, RulesAssignedAfterTheStreamsDecideTheLineEnds) {
  // The viewer hands in the streams first and copies the rules just before
  // comparing.
  TMemoryStream l("a\nb\r\nc"), r("a\nb\nc");
  TTextComparison c;
  c.SetLeftStream(&l);
  c.SetRightStream(&r);
  TRulesObject flexible;
  flexible.SetFlexibleTerm(true);
  // The left text ends its first line with LF and its second with CR LF. Flexible ends accept
  // both, so b equals b. Line ends settled as early as SetLeftStream would not see this rule.
  c.Rules.Assign(flexible);
  c.Compare();
  EXPECT_EQ(Rows(c), "0/0/M 1/1/M 2/2/M");
}

const std::vector<std::string> kHotLeft = {"x", "function f", "y"};
const std::vector<std::string> kHotRight = {"function f", "z"};

// The two texts share one line, too light to anchor while recursion is suppressed, so the lines
// pair by position. Once "function" carries a weight of 20, that line anchors alone and x becomes
// a left-only row.
TEST(Align, WeightedLineAnchorsByItself) {
  for (bool weighted : {false, true}) {
    Pair p(Join(kHotLeft), Join(kHotRight));
    p.c.Rules.SetSuppressRecursion(true);
    if (weighted) p.c.Rules.Weights.push_back({"function", 20});
    p.Run();
    EXPECT_EQ(Rows(p.c), weighted ? "0/-/L 1/0/M 2/1/D" : "0/0/D 1/1/D 2/-/L");
  }
}

TEST(Align, FirstWeightItemThatOccursWins) {
  Pair p(Join(kHotLeft), Join(kHotRight));
  p.c.Rules.SetSuppressRecursion(true);
  // The first item found in a line decides its weight. "func" occurs in "function f", so 0 applies
  // and the 20 after it is not reached. The order of Weights therefore matters.
  p.c.Rules.Weights = {{"", 20}, {"func", 0}, {"function", 20}};
  p.Run();
  EXPECT_EQ(Rows(p.c), "0/0/D 1/1/D 2/-/L");
}

class HotComparison : public TTextComparison {
 public:
  // Shows that a derived class can make a pair anchor through the virtual hook, without any weight
  // item. For an empty left line, left[0] is the terminating zero and the answer is false.
  bool IsHotMatch(const char* left, const char*) override { return left[0] == '#'; }
};

TEST(Align, HotMatchHookAnchorsByItself) {
  TMemoryStream l(Join({"x", "#include", "y"})), r(Join({"#include", "z"}));
  HotComparison c;
  c.Rules.SetSuppressRecursion(true);
  c.SetLeftStream(&l);
  c.SetRightStream(&r);
  c.Compare();
  EXPECT_EQ(Rows(c), "0/-/L 1/0/M 2/1/D");
}

TEST(Align, RowLimitStopsWithOneMessage) {
  // Identical lines need one row each, so 32501 of them exceed the limit of 32500 set below by a
  // single row.
  const auto lines = Numbered("line ", 1, 32501);
  test::TScriptedPrompt prompt;
  Pair p(Join(lines), Join(lines));
  // Two 1,000,000-line files sharing no line fit under the default.
  EXPECT_EQ(p.c.MaxRows, 2000000);
  p.c.MaxRows = 32500;
  EXPECT_EQ(p.Run(), -1);
  EXPECT_EQ(p.c.RowCount(), 32500);
  EXPECT_TRUE(p.c.Aborted());
  EXPECT_TRUE(p.c.RowLimitReached());
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Too many lines!");
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Warning);
  EXPECT_EQ(prompt.Asked()[0].buttons, MsgButtons::OK);

  p.c.MaxRows = 0;  // no limit
  // A second Compare on the same object starts over: it replaces the rows of the stopped run and
  // clears the limit flag, and the prompt still holds just the first message.
  EXPECT_EQ(p.c.Compare(), 0);
  EXPECT_EQ(p.c.RowCount(), 32501);
  EXPECT_FALSE(p.c.RowLimitReached());
  EXPECT_EQ(prompt.Asked().size(), 1u);
}

// A side of more lines than the row limit is indexed only one line past it,
// so a huge text costs what the limit allows; here the rows before the limit
// are those of the whole text, and every line is still saved.
TEST(Align, RowLimitBoundsTheLinesIndexed) {
  test::TScriptedPrompt prompt;
  const std::string many = Join(Numbered("n", 1, 100000));
  for (bool identical : {false, true}) {
    SCOPED_TRACE(identical);
    Pair whole(identical ? many : "n3\n", many), cut(identical ? many : "n3\n", many);
    whole.c.MaxRows = 0;
    whole.Run();
    cut.c.MaxRows = 1000;
    EXPECT_EQ(cut.Run(), -1);
    EXPECT_TRUE(cut.c.RowLimitReached());
    EXPECT_LE(cut.c.RightLines().Count(), 1001);
    ASSERT_EQ(cut.c.RowCount(), 1000);
    for (int32_t i = 0; i < 1000; ++i) {
      EXPECT_EQ(cut.c.Row(i).LeftLine, whole.c.Row(i).LeftLine) << i;
      ASSERT_EQ(cut.c.Row(i).RightLine, whole.c.Row(i).RightLine) << i;
    }
    TMemoryStream out;
    EXPECT_EQ(SaveSide(cut.c, TSide::Right, out), 0);
    EXPECT_TRUE(out.Data == many);
  }
}

TEST(Align, RowLimitInsideNestedLevelsShowsOnce) {
  // The limit falls inside a gap aligned at a deeper level while the outer
  // level still has a run to emit.
  test::TScriptedPrompt prompt;
  // The ten shared lines at the end anchor at the top level. The gap before them, x, m1 to m9, y
  // against m1 to m9, z, is aligned one level down, and the fifth row falls inside its run of
  // nine. Both levels have to stop, with one message between them.
  Pair p(Join(Cat({{"x"}, kNine, {"y"}, kTen})), Join(Cat({kNine, {"z"}, kTen})));
  p.c.MaxRows = 5;
  EXPECT_EQ(p.Run(), -1);
  EXPECT_EQ(p.c.RowCount(), 5);
  EXPECT_EQ(prompt.Asked().size(), 1u);
}

TEST(Align, ProgressEvery128TicksAndAbort) {
  const auto lines = Numbered("l", 1, 5000);
  Pair p(Join(lines), Join(lines));
  int calls = 0;
  int32_t seenLeftCount = 0, lastLeft = -1;
  p.c.OnProgress = [&](TTextComparison&, int32_t lc, int32_t, int32_t ll, int32_t, int32_t, int32_t,
                       int32_t, bool& abort) {
    seenLeftCount = lc;
    EXPECT_GT(ll, lastLeft);
    lastLeft = ll;
    if (++calls == 3) abort = true;
  };
  EXPECT_EQ(p.Run(), -1);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(seenLeftCount, 5000);
  // 3 x 128 ticks: one for the gap, ten for the run's search, one per row.
  EXPECT_LT(p.c.RowCount(), 3 * 128);
  EXPECT_GT(p.c.RowCount(), 2 * 128);
}

std::vector<std::string> kFive = {"a", "b", "c", "d", "e"};

TEST(Relink, LeftRowBeforeRightRow) {
  Pair p(Join(kFive), Join(kFive));
  p.Run();
  p.c.SetRowEdit(0, leToRight);
  EXPECT_EQ(p.c.Relink(1, 3), 0);
  EXPECT_EQ(Rows(p.c), "0/0/M -/1/R -/2/R 1/3/D 2/-/L 3/-/L 4/4/M");
  EXPECT_EQ(p.c.RowEdit(0), leToRight);
  ExpectComplete(p.c);
}

TEST(Relink, RightRowBeforeLeftRow) {
  Pair p(Join(kFive), Join(kFive));
  p.Run();
  EXPECT_EQ(p.c.Relink(3, 1), 0);
  EXPECT_EQ(Rows(p.c), "0/0/M 1/-/L 2/-/L 3/1/D -/2/R -/3/R 4/4/M");
  ExpectComplete(p.c);
}

TEST(Relink, SameRowRealignsFromItsPair) {
  Pair p(Join(Cat({{"x"}, kNine})), Join(kNine));
  p.Run();
  const std::string before = Rows(p.c);
  p.c.SetRowEdit(1, leDelLeft);
  EXPECT_EQ(p.c.Relink(0, 0), 0);  // row 0 has only a left line
  EXPECT_EQ(Rows(p.c), before);
  // Both lines already share this row, so aligning again from it must give the same rows. The edit
  // on row 1 lies before the starting point and has to survive.
  EXPECT_EQ(p.c.Relink(2, 2), 0);
  EXPECT_EQ(Rows(p.c), before);
  EXPECT_EQ(p.c.RowEdit(1), leDelLeft);
  EXPECT_EQ(p.c.RowEdit(2), leNone);
}

TEST(Relink, RowsOutOfRange) {
  Pair p(Join(kFive), Join(kFive));
  p.Run();
  // Five rows have indexes 0 to 4, so 5 is the first one outside. Catching by hand allows the
  // message to be checked too, and FAIL reports a call that throws nothing.
  try {
    p.c.Relink(1, 5);
    FAIL();
  } catch (const ELineOutOfBounds& e) {
    EXPECT_STREQ(e.what(), "Line out of bounds");
  }
}

// Rows added as straight stretches (kept as a block's first row while they
// go on), one by one, put and cut read back as a plain list of the same rows
// would, by row and by span, whatever block they fall in.
TEST(LineControl, StretchesReadAsTheRowsTheyStandFor) {
  constexpr int32_t kB = TLineControl::kBlock;
  TLineControl rows;
  // The model is the expected content. The helpers below apply a step to both containers; a step
  // made directly on rows, such as SetCount or Clear, has to be repeated on the model.
  std::vector<TLineRow> model;
  auto straight = [&](int32_t l, int32_t r, int32_t n, uint8_t kind) {
    rows.AddStraight(l, r, n, kind);
    for (int32_t i = 0; i < n; ++i) model.push_back({l + i, r + i, kind, leNone});
  };
  auto add = [&](TLineRow row) {
    rows.Add(row);
    model.push_back(row);
  };
  auto put = [&](int32_t at, TLineRow row) {
    rows.Put(at, row);
    model[at] = row;
  };
  // A failed ASSERT leaves just this lambda and the test goes on with its next step, so the trace
  // is what tells which step broke.
  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(rows.Count(), static_cast<int32_t>(model.size()));
    auto eq = [](const TLineRow& a, const TLineRow& b) {
      return a.LeftLine == b.LeftLine && a.RightLine == b.RightLine && a.Kind == b.Kind &&
             a.Edit == b.Edit;
    };
    for (int32_t i = 0; i < rows.Count(); ++i) ASSERT_TRUE(eq(rows.Get(i), model[i])) << "row " << i;
    for (int32_t i = 0; i < rows.Count();) {
      int32_t n = 0;
      TLineRow first{};
      // A null span means that the n rows are one stretch known by its first row: row k adds k to
      // both line numbers, keeps the kind and has no edit. Otherwise the span points at n stored
      // rows. An n of 0 would keep this loop from advancing.
      const TLineRow* span = rows.Span(i, n, first);
      ASSERT_GT(n, 0);
      for (int32_t k = 0; k < n; ++k) {
        const TLineRow row =
            span ? span[k] : TLineRow{first.LeftLine + k, first.RightLine + k, first.Kind, leNone};
        ASSERT_TRUE(eq(row, model[i + k])) << "span row " << i + k;
      }
      i += n;
    }
  };
  straight(0, 0, kB + 5, lkMatch);  // a whole block, then the start of the next
  same("across a block end");
  // The left side carries on at kB + 5, but the right side jumps from kB + 4 to kB + 7, so these
  // rows cannot extend the stretch before them. Among themselves the pieces of 128 do continue one
  // another.
  for (int k = 0; k < 70; ++k) straight(kB + 5 + 128 * k, kB + 7 + 128 * k, 128, lkMatch);
  same("stretches that do not go on with the block's");
  // The right side is now 3 ahead instead of 2, which begins a new stretch. Its 300 pieces of 128
  // add up to 38400 rows.
  const int32_t at = static_cast<int32_t>(model.size());
  for (int k = 0; k < 300; ++k) straight(at + 128 * k, at + 3 + 128 * k, 128, lkMatch);
  same("one stretch added in pieces over blocks");
  add({-1, 900000, lkRightOnly, leNone});
  straight(5, 6, 3, lkSimilar);
  same("a row and a stretch of another kind inside a stretch's block");
  // Puts a row with other lines and another kind, then an unchanged row, then one that differs by
  // its edit alone. That last one cannot stay part of a stretch, because a stretch stands for rows
  // without edits.
  put(3 * kB + 10, {7, -1, lkLeftOnly, leNone});
  put(3 * kB + 11, model[3 * kB + 11]);
  put(5 * kB + 1, {model[5 * kB + 1].LeftLine, model[5 * kB + 1].RightLine, lkMatch, leToRight});
  same("rows put into straight blocks");
  // The cut falls 17 rows into a block. The next row must land directly behind it, and the stretch
  // of 2 * kB rows then crosses block ends again.
  rows.SetCount(6 * kB + 17);
  model.resize(6 * kB + 17);
  add({1, 1, lkDifferent, leNone});
  straight(100, 200, 2 * kB, lkMatch);
  same("cut inside a stretch and added to again");
  rows.Clear();
  model.clear();
  straight(0, 0, 10, lkMatch);
  straight(10, 10, 5, lkSimilar);  // goes on with the lines, not the kind
  add({15, 16, lkSimilar, leNone});
  same("after a clear");
}

TEST(LineControl, BoundsAreChecked) {
  TLineControl rows;
  rows.Add({1, 2, lkMatch, leNone});
  for (int i = 0; i < 3 * TLineControl::kBlock; ++i) rows.Add({i, i, lkSimilar, leNone});
  EXPECT_EQ(rows.Count(), 3 * TLineControl::kBlock + 1);
  // Valid indexes run from 0 to Count() - 1, so Count() and -1 are the nearest ones outside.
  EXPECT_THROW(rows.Get(rows.Count()), ELineOutOfBounds);
  EXPECT_THROW(rows.Put(-1, {}), ELineOutOfBounds);
  rows.SetCount(2);
  EXPECT_EQ(rows.Count(), 2);
  rows.SetCount(10);  // only shortens
  EXPECT_EQ(rows.Count(), 2);
  // The row count can reach millions, so a field that makes the row larger should be noticed here.
  EXPECT_EQ(sizeof(TLineRow), 12u);
}

TEST(Align, ScatteredEditsKeepEveryLine) {
  // A larger text with changes, insertions and deletions spread through it.
  std::vector<std::string> left, right;
  for (int i = 0; i < 3000; ++i) {
    std::string line = "    value_" + std::to_string(i) + " = compute(" + std::to_string(i % 17) + ");";
    if (i % 10 == 0) left.push_back("}");
    left.push_back(line);
    if (i % 97 == 5) continue;  // deleted on the right
    if (i % 89 == 3) right.push_back("// added " + std::to_string(i));
    right.push_back(i % 113 == 7 ? line + " // changed" : line);
    if (i % 10 == 0) right.push_back("}");
  }
  Pair p(Join(left), Join(right));
  p.c.MaxRows = 0;
  EXPECT_EQ(p.Run(), 0);
  ExpectComplete(p.c);
  int matches = 0;
  for (int32_t i = 0; i < p.c.RowCount(); ++i) matches += p.c.RowKind(i) == lkMatch;
  // The loop deletes 31 value lines and changes 27, so at least 2942 of the 3000 remain equal. The
  // bound of 2850 allows for some that the alignment fails to pair.
  EXPECT_GT(matches, 3000 * 0.95);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Judges every pair by comparing it, without the shortcut of signatures.
class ComparingEveryPair : public TTextComparison {
 public:
  // Serves as the reference in the two tests below: the flag may change how pairs are judged, but
  // not which rows or progress reports come out.
  ComparingEveryPair() { BaseLineMatching = false; }
};

// Lines from a small vocabulary, with case, blank and repeat variations, so
// that matching, similar and different pairs all occur.
std::string VariedText(uint32_t seed, int lines) {
  // The last three differ only in case and blanks, over more than 64 kept
  // characters; the one before them only in the order of its words.
  static const char* kWords[] = {
      "alpha",
      "Beta",
      "gamma  delta",
      "}",
      "",
      "\tx = 1;",
      "x=1;",
      "y = f(x);",
      "f(x) = y;",
      "  Return Value_Of(first_argument, second_argument) + Offset_Of(third_argument);",
      "return value_of(first_argument,second_argument)+offset_of(third_argument);",
      "RETURN VALUE_OF (FIRST_ARGUMENT, SECOND_ARGUMENT) + OFFSET_OF (THIRD_ARGUMENT);"};
  std::string out;
  for (int i = 0; i < lines; ++i) {
    // Unsigned arithmetic wraps, so a seed gives the same text on each run. The low bits of such a
    // generator repeat quickly, which is why the word is taken from bit 16 upwards. The 12 in the
    // next line must equal the number of words.
    seed = seed * 1103515245u + 12345u;
    std::string line = kWords[(seed >> 16) % 12];
    if ((seed >> 8) % 5 == 0) line += " " + std::to_string((seed >> 20) % 7);
    // The vocabulary contains an empty word, and there is no first character to change in it.
    if ((seed >> 4) % 9 == 0 && !line.empty()) line[0] = static_cast<char>(std::toupper(line[0]));
    if ((seed >> 12) % 11 == 0) line += "  ";
    out += line + "\n";
  }
  return out;
}

TEST(Align, SignatureShortcutChangesNothing) {
  struct RulesCase {
    uint32_t mask, initial, skew;
    bool suppress;
  } cases[] = {{0xE, 10, 500, false},
               {0x1E, 3, 20, false},
               {0x0, 2, 7, false},
               {0xF, 5, 40, true},
               {0x1F, 1, 3, false}};
  for (const RulesCase& rc : cases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const std::string left = VariedText(seed, 300), right = VariedText(seed + 100, 280);
      std::string log[2], rows[2];
      // Pass 0 runs the reference and pass 1 the shortcut, over equal texts and rules. Both
      // objects exist in each pass, but c selects the one that is used.
      for (int pass = 0; pass < 2; ++pass) {
        TMemoryStream l(left), r(right);
        ComparingEveryPair plain;
        TTextComparison fast;
        TTextComparison& c = pass == 0 ? static_cast<TTextComparison&>(plain) : fast;
        c.Rules.MinorMask = rc.mask;
        c.Rules.SetInitialMatch(rc.initial);
        c.Rules.SetSkewTolerance(rc.skew);
        c.Rules.SetSuppressRecursion(rc.suppress);
        // Reporting every 7 ticks records the course of the search closely, so a shortcut that
        // counts ticks differently shows up even when the rows agree.
        c.ProgressInterval = 7;
        c.OnProgress = [&](TTextComparison&, int32_t, int32_t, int32_t ll, int32_t lr, int32_t cl,
                           int32_t cr, int32_t req, bool&) {
          log[pass] += std::to_string(ll) + "," + std::to_string(lr) + "," + std::to_string(cl) + "," +
                       std::to_string(cr) + "," + std::to_string(req) + ";";
        };
        c.SetLeftStream(&l);
        c.SetRightStream(&r);
        EXPECT_EQ(c.Compare(), 0);
        rows[pass] = Rows(c);
        ExpectComplete(c);
      }
      EXPECT_EQ(rows[0], rows[1]) << "mask " << rc.mask << " seed " << seed;
      // Comparing inside EXPECT_TRUE keeps a failure from printing two very long logs.
      EXPECT_TRUE(log[0] == log[1]) << "mask " << rc.mask << " seed " << seed;
    }
  }
}

// Long stretches of identical lines are paired a stretch at a time; a
// comparison that matches every pair itself walks them a row at a time. Both
// must give the same rows and report the same progress, with a row limit or a
// cancel falling inside a stretch.
TEST(Align, IdenticalStretchesAlignAsRowByRow) {
  // A few thousand lines in one chunk; lines over several chunks, where
  // stretches run across a chunk's end; and both sides with CR LF ends.
  struct Texts {
    const char* name;
    std::string left, right;
  };
  std::vector<Texts> texts;
  for (int size : {3000, 40000}) {
    auto lines = Numbered("line ", 1, size);
    auto edited = lines;
    // With 3000 lines, line index 750 changes, 1500 to 1502 disappear and a new line enters at
    // 2400 of the shortened list. That leaves long identical stretches between the edits.
    edited[size / 4] = "changed";
    edited.erase(edited.begin() + size / 2, edited.begin() + size / 2 + 3);
    edited.insert(edited.begin() + size * 4 / 5, "inserted");
    texts.push_back({size == 3000 ? "one chunk" : "chunks", Join(lines), Join(edited)});
  }
  auto crlf = [](std::string t) {
    std::string out;
    for (char c : t) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  // The converted strings are complete before push_back can reallocate, so reading texts[0] in its
  // own argument works.
  texts.push_back({"CR LF", crlf(texts[0].left), crlf(texts[0].right)});
  struct Case {
    // Zero means no limit or no cancel. In the 3000-line texts, limits 3, 1000, 1700 and 2450 fall
    // into different stretches. In the last case the 40th report comes at tick 520, so the cancel
    // precedes the limit of 1700 rows.
    int32_t interval, maxRows, cancelAt;
  } cases[] = {{1, 0, 0},   {7, 0, 0},   {128, 0, 0}, {7, 1000, 0},  {128, 2450, 0},
               {1, 0, 900}, {7, 0, 250}, {128, 3, 0}, {13, 1700, 40}};
  for (const Texts& t : texts)
    for (const Case& k : cases) {
      std::string log[2], rows[2];
      int rc[2];
      size_t warnings[2];
      for (int pass = 0; pass < 2; ++pass) {
        test::TScriptedPrompt prompt;
        TMemoryStream l(t.left), r(t.right);
        ComparingEveryPair rowByRow;
        TTextComparison stretches;
        TTextComparison& c = pass == 0 ? static_cast<TTextComparison&>(rowByRow) : stretches;
        c.ProgressInterval = k.interval;
        c.MaxRows = k.maxRows;
        int calls = 0;
        c.OnProgress = [&](TTextComparison&, int32_t, int32_t, int32_t ll, int32_t lr, int32_t cl,
                           int32_t cr, int32_t req, bool& abort) {
          log[pass] += std::to_string(ll) + "," + std::to_string(lr) + "," + std::to_string(cl) + "," +
                       std::to_string(cr) + "," + std::to_string(req) + ";";
          // The count is already 1 at the first report, so a cancelAt of 0 does not match.
          if (++calls == k.cancelAt) abort = true;
        };
        c.SetLeftStream(&l);
        c.SetRightStream(&r);
        rc[pass] = c.Compare();
        rows[pass] = Rows(c);
        warnings[pass] = prompt.Asked().size();
        if (k.maxRows == 0 && k.cancelAt == 0) ExpectComplete(c);
      }
      const std::string name = std::string(t.name) + ", interval " + std::to_string(k.interval) +
                               " limit " + std::to_string(k.maxRows) + " cancel " +
                               std::to_string(k.cancelAt);
      EXPECT_EQ(rc[0], rc[1]) << name;
      EXPECT_EQ(warnings[0], warnings[1]) << name;
      EXPECT_EQ(rows[0], rows[1]) << name;
      EXPECT_TRUE(log[0] == log[1]) << name;
      // The smallest texts need about 3000 rows, more than the highest limit and more ticks than
      // the latest cancel, 250 x 7 = 1750. A case with either one must therefore end in -1.
      EXPECT_EQ(rc[1], k.maxRows || k.cancelAt ? -1 : 0) << name;
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

struct NulCase {
  const char* name;
  std::string left, right;
  bool ignoreCase;
  std::string rows;
};
void PrintTo(const NulCase& c, std::ostream* os) { *os << c.name; }

class NulTest : public ::testing::TestWithParam<NulCase> {};

// Each side shows a NUL byte by its own first terminator byte, which the
// other side may hold as real text: a NUL only ever matches a NUL.
TEST_P(NulTest, NulMatchesOnlyNul) {
  const NulCase& c = GetParam();
  Pair p(c.left, c.right);
  // The lowest setting asks for a weight of 2, which a single line with content supplies.
  p.c.Rules.SetInitialMatch(1);
  if (c.ignoreCase) p.c.Rules.MinorMask |= TRulesObject::kIgnoreCase;
  ASSERT_EQ(p.Run(), 0);
  EXPECT_EQ(Rows(p.c), c.rows);
}

using namespace std::string_literals;

// The s suffix keeps the whole literal, while a plain one would end at its NUL when turned into a
// string. The leading k line fixes each file's terminator style. In the first case the left NUL is
// shown as LF and the right line holds a real LF, so the shown bytes agree and the row must still
// be D.
INSTANTIATE_TEST_SUITE_P(
    Styles, NulTest,
    ::testing::Values(
        NulCase{"NulAgainstLoneLfOfACrLfFile", "k\na\0b\n"s, "k\r\na\nb\r\n", false, "0/0/M 1/1/D"},
        NulCase{"NulAgainstLoneCrOfAnLfFile", "k\r\na\0b\r\n"s, "k\na\rb\n", false, "0/0/M 1/1/D"},
        NulCase{"NulAgainstNulAcrossStyles", "k\na\0b\n"s, "k\r\na\0b\r\n"s, false, "0/0/M 1/1/M"},
        NulCase{"NulAgainstNulSameStyle", "a\0b\n"s, "a\0b\n"s, false, "0/0/M"},
        NulCase{"CaseIgnoredAroundNul", "k\nA\0b\n"s, "k\r\na\0B\r\n"s, true, "0/0/M 1/1/S"},
        NulCase{"LoneLfAgainstLoneCr", "k\r\na\nb\r\n", "k\na\rb\n", false, "0/0/M 1/1/D"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Align, LinesThatDifferOnlyInLineEndsAcrossAChunkEdgeMatch) {
  // The first line fills a chunk exactly, so its terminator starts in the next chunk, as one byte
  // on the left and two on the right.
  const std::string body(TStreamCache::kChunkSize, 'x');
  Pair p(body + "\nb\nc\n", body + "\r\nb\r\nc\r\n");
  ASSERT_EQ(p.Run(), 0);
  EXPECT_EQ(Rows(p.c), "0/0/M 1/1/M 2/2/M");
}

}  // namespace
}  // namespace qv
