// The merge engine on hand-worked cases: each row gives BASE, LOCAL and
// REMOTE and the merged text with the conflicts it must leave.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "merge/core/ThreeWayMerge.h"
#include "shell/testsupport/BuildTree.h"
#include "shell/testsupport/ScriptedPrompt.h"

namespace qv {
namespace {

// Runs the merge engine on short texts whose outcome can be worked out by hand, and on a few
// larger ones. A table of cases checks merged bytes, conflict counts and how the chunks cover the
// texts; the tests after it cover resolving a conflict, the row limit, binary detection and
// insertions beside a blank line. Throughout, options and texts are set first and Merge is called
// next, and it must return 0 before chunks or merged text mean anything.
TRulesObject RulesWithMinor(uint32_t minorMask) {
  TRulesObject r;
  r.MinorMask = minorMask;
  return r;
}

// With no kind of difference marked minor, a changed blank counts as a real edit.
const TRulesObject kExact = RulesWithMinor(0);
const TRulesObject kBlanksMinor = RulesWithMinor(
    TRulesObject::kIgnoreLeadingWS | TRulesObject::kIgnoreTrailingWS | TRulesObject::kIgnoreEmbeddedWS);

// The markers of an unresolved conflict under the default labels.
std::string Conflict(const std::string& local, const std::string& base, const std::string& remote,
                     const char* eol = "\n") {
  // Only the marker lines get the line end given; the three parts must bring their own. An empty
  // part leaves its markers adjacent, as "||||||| BASE" followed at once by "=======" for two
  // insertions.
  return std::string("<<<<<<< LOCAL") + eol + local + "||||||| BASE" + eol + base + "=======" + eol +
         remote + ">>>>>>> REMOTE" + eol;
}

struct MergeCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  // String objects, so that a case can hold NUL bytes when built with an explicit length.
  std::string base, local, remote;
  TRulesObject rules;
  std::string merged;
  // Compared with both the conflict count and the unresolved count, which agree because these
  // cases resolve nothing.
  int conflicts;
};

class MergeCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCases, MergesAsWorkedOut) {
  const MergeCase& c = GetParam();
  TThreeWayMerge m;
  m.Rules = c.rules;
  m.SetTexts(c.base, c.local, c.remote);
  ASSERT_EQ(m.Merge(), 0);
  EXPECT_EQ(m.MergedText(), c.merged);
  EXPECT_EQ(m.ConflictCount(), c.conflicts);
  EXPECT_EQ(m.UnresolvedCount(), c.conflicts);
  // The chunks cover every line of the three texts in order.
  int32_t b = 0, l = 0, r = 0;
  for (const TMergeChunk& k : m.Chunks()) {
    EXPECT_EQ(k.Base.First, b);
    EXPECT_EQ(k.Local.First, l);
    EXPECT_EQ(k.Remote.First, r);
    b = k.Base.End();
    l = k.Local.End();
    r = k.Remote.End();
  }
  // The loop alone would not notice lines missing after the last chunk; the running ends must
  // reach the line counts.
  EXPECT_EQ(b, m.LineCount(TMergeText::Base));
  EXPECT_EQ(l, m.LineCount(TMergeText::Local));
  EXPECT_EQ(r, m.LineCount(TMergeText::Remote));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MergeCases,
    ::testing::Values(
        MergeCase{"LocalChangeTaken", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nc\n", kExact, "a\nB\nc\n", 0},
        MergeCase{"RemoteChangeTaken", "a\nb\nc\n", "a\nb\nc\n", "a\nb\nC\nd\n", kExact, "a\nb\nC\nd\n",
                  0},
        MergeCase{"SameChangeTakenOnce", "a\nb\nc\n", "a\nX\nY\nc\n", "a\nX\nY\nc\n", kExact,
                  "a\nX\nY\nc\n", 0},
        MergeCase{"ChangesApartBothTaken", "a\nb\nc\nd\ne\n", "a\nB\nc\nd\ne\n", "a\nb\nc\nD\ne\n",
                  kExact, "a\nB\nc\nD\ne\n", 0},
        MergeCase{"ChangesOnNeighbouringLinesConflict", "a\nb\nc\nd\n", "a\nB\nc\nd\n", "a\nb\nC\nd\n",
                  kExact, "a\n" + Conflict("B\nc\n", "b\nc\n", "b\nC\n") + "d\n", 1},
        MergeCase{"DifferentChangesConflict", "a\nb\nc\n", "a\nL\nc\n", "a\nR\nc\n", kExact,
                  "a\n" + Conflict("L\n", "b\n", "R\n") + "c\n", 1},
        MergeCase{"InsertionsAtOnePlaceConflict", "a\nb\n", "a\nL\nb\n", "a\nR\nb\n", kExact,
                  "a\n" + Conflict("L\n", "", "R\n") + "b\n", 1},
        MergeCase{"InsertionsAtTwoPlacesMerge", "a\nb\nc\n", "L\na\nb\nc\n", "a\nb\nc\nR\n", kExact,
                  "L\na\nb\nc\nR\n", 0},
        MergeCase{"DeletionAgainstChangeConflicts", "a\nb\nc\n", "a\nc\n", "a\nB\nc\n", kExact,
                  "a\n" + Conflict("", "b\n", "B\n") + "c\n", 1},
        MergeCase{"DeletionAloneTaken", "a\nb\nc\n", "a\nc\n", "a\nb\nc\nd\n", kExact, "a\nc\nd\n", 0},
        // Re-indenting is no change under the rules: the real edit wins.
        MergeCase{"BlankEditGivesWayToRealEdit", "if (x)\n  y = 1;\nz\n", "if (x)\n    y = 1;\nz\n",
                  "if (x)\n  y = 2;\nz\n", kBlanksMinor, "if (x)\n  y = 2;\nz\n", 0},
        MergeCase{"BlankEditConflictsWithoutTheRule", "if (x)\n  y = 1;\nz\n", "if (x)\n    y = 1;\nz\n",
                  "if (x)\n  y = 2;\nz\n", kExact,
                  "if (x)\n" + Conflict("    y = 1;\n", "  y = 1;\n", "  y = 2;\n") + "z\n", 1},
        // A minor edit alone is kept, as the side that made it has it.
        MergeCase{"BlankEditAloneKept", "a\nb\nc\n", "a\n b \nc\n", "a\nb\nc\nd\n", kBlanksMinor,
                  "a\n b \nc\nd\n", 0},
        MergeCase{"NoFinalLineEndKept", "a\nb", "A\nb", "a\nb\nc", kExact, "A\nb\nc", 0},
        MergeCase{"FinalLineEndAddedIsKept", "a\nb", "a\nb\n", "A\nb", kExact, "A\nb\n", 0},
        MergeCase{"LastLineWithoutEndGetsOneBeforeMarkers", "a\nb", "a\nL", "a\nR", kExact,
                  "a\n" + Conflict("L\n", "b\n", "R\n"), 1},
        MergeCase{"CrLfKept", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", "a\r\nb\r\nc\r\nd\r\n", kExact,
                  "a\r\nB\r\nc\r\nd\r\n", 0},
        MergeCase{"CrLfMarkers", "a\r\nb\r\n", "a\r\nL\r\n", "a\r\nR\r\n", kExact,
                  "a\r\n" + Conflict("L\r\n", "b\r\n", "R\r\n", "\r\n"), 1},
        MergeCase{"EmptyBaseSameAddition", "", "x\ny\n", "x\ny\n", kExact, "x\ny\n", 0},
        MergeCase{"EmptyBaseDifferentAdditions", "", "x\n", "y\n", kExact, Conflict("x\n", "", "y\n"),
                  1},
        MergeCase{"EmptyBaseOneAddition", "", "", "y\n", kExact, "y\n", 0},
        MergeCase{"NulBytesKept", std::string("a\nb\0b\nc\n", 8), std::string("a\nb\0b\nC\n", 8),
                  std::string("A\nb\0b\nc\n", 8), kExact, std::string("A\nb\0b\nC\n", 8), 0}),
    [](const ::testing::TestParamInfo<MergeCase>& p) { return std::string(p.param.name); });

class MergeResolutions : public ::testing::Test {
 protected:
  TThreeWayMerge m;
  // The index of the one conflict; the loop in SetUp moves it from 0 past the unchanged "a" to 1.
  size_t conflict = 0;
  void SetUp() override {
    m.Rules = kExact;
    m.SetTexts("a\nb\nc\n", "a\nL\nc\n", "a\nR1\nR2\nc\n");
    ASSERT_EQ(m.Merge(), 0);
    ASSERT_EQ(m.ConflictCount(), 1);
    while (m.Chunks()[conflict].Kind != TMergeKind::Conflict) ++conflict;
    // The sides differ in length, one line against two, so a swapped side or order shows in the
    // merged text.
    const TMergeChunk& c = m.Chunks()[conflict];
    EXPECT_EQ(c.Base.First, 1);
    EXPECT_EQ(c.Base.Count, 1);
    EXPECT_EQ(c.Local.Count, 1);
    EXPECT_EQ(c.Remote.Count, 2);
  }
};

TEST_F(MergeResolutions, EachChoiceWritesItsLines) {
  const std::pair<TMergeResolution, std::string> table[] = {
      {TMergeResolution::Local, "a\nL\nc\n"},
      {TMergeResolution::Remote, "a\nR1\nR2\nc\n"},
      {TMergeResolution::LocalThenRemote, "a\nL\nR1\nR2\nc\n"},
      {TMergeResolution::RemoteThenLocal, "a\nR1\nR2\nL\nc\n"},
  };
  // Each choice replaces the one before, so the conflict need not be reset between them.
  for (const auto& [how, text] : table) {
    m.Resolve(conflict, how);
    EXPECT_EQ(m.UnresolvedCount(), 0);
    EXPECT_EQ(m.MergedText(), text);
  }
  // The lines come without ends. An empty string among them writes an empty line, whereas the
  // empty list below writes nothing and so deletes the conflict's lines.
  m.ResolveWith(conflict, {"mine", "", "theirs"});
  EXPECT_EQ(m.MergedText(), "a\nmine\n\ntheirs\nc\n");
  m.ResolveWith(conflict, {});
  EXPECT_EQ(m.MergedText(), "a\nc\n");
  // Undone, the markers are back.
  m.Resolve(conflict, TMergeResolution::Unresolved);
  EXPECT_EQ(m.UnresolvedCount(), 1);
  // A marker with an empty label is written without a blank after it.
  EXPECT_EQ(m.MergedText(TMergeLabels{"ours", "", "theirs"}),
            "a\n<<<<<<< ours\nL\n|||||||\nb\n=======\nR1\nR2\n>>>>>>> theirs\nc\n");
  // Chunk 0 exists but is no conflict, and 99 is past the end; both are refused in the same way.
  EXPECT_THROW(m.Resolve(0, TMergeResolution::Local), std::out_of_range);
  EXPECT_THROW(m.Resolve(99, TMergeResolution::Local), std::out_of_range);
}

TEST(MergeLines, TextsReadBack) {
  TThreeWayMerge m;
  // The length 4 keeps the NUL and what follows it. Lines read back without their end, and "z"
  // counts as a line though it has none.
  m.SetTexts("a\nb\n", std::string("x\0y\n", 4), "z");
  ASSERT_EQ(m.Merge(), 0);
  EXPECT_EQ(m.LineCount(TMergeText::Base), 2);
  EXPECT_EQ(m.Line(TMergeText::Local, 0), std::string("x\0y", 3));
  EXPECT_EQ(m.Line(TMergeText::Remote, 0), "z");
}

TEST(MergeRowLimit, StopsWithoutChunks) {
  test::TScriptedPrompt prompt;
  TThreeWayMerge m;
  // The four lines of BASE alone need more rows than this.
  m.MaxRows = 3;
  m.SetTexts("a\nb\nc\nd\n", "1\n2\n3\n4\n", "a\nb\nc\nd\n");
  EXPECT_EQ(m.Merge(), -1);
  EXPECT_TRUE(m.Chunks().empty());
  // One warning, although both alignments are too long for the limit.
  ASSERT_EQ(prompt.Texts().size(), 1u);
  EXPECT_EQ(prompt.Texts()[0], "Too many lines!");
}

// Large texts are aligned at once, REMOTE's on a thread of its own; the
// limit holds for either alignment all the same, and its warning comes once,
// from this thread.
TEST(MergeRowLimit, HoldsForEitherAlignmentOfLargeTexts) {
  std::string base, changed;
  for (int i = 0; i < 100000; ++i) {
    const std::string line =
        "    int value_" + std::to_string(i) + " = compute(arg, " + std::to_string(i * 7) + ");\n";
    base += line;
    // A line dropped here and one added further on: rows for both.
    if (i % 50 != 0) changed += line;
    // In every 50 lines one is dropped and another added further on, so both texts have 100000
    // lines, but aligning them takes 102000 rows: 98000 shared, 2000 dropped and 2000 added.
    if (i % 50 == 25) changed += "    other();\n";
  }
  // Keeps the text at 2 MiB or more, so that the test goes on covering large input if the
  // generated lines are changed.
  ASSERT_GE(base.size(), size_t(2) << 20);
  // The changed text is LOCAL in the first round and REMOTE in the second, so each alignment
  // exceeds the limit in turn.
  for (const bool remoteFar : {false, true}) {
    test::TScriptedPrompt prompt;
    TThreeWayMerge m;
    m.MaxRows = 100000;
    m.SetTexts(base, remoteFar ? base : changed, remoteFar ? changed : base);
    EXPECT_EQ(m.Merge(), -1) << remoteFar;
    EXPECT_TRUE(m.Chunks().empty());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Too many lines!"}) << remoteFar;
    // Zero lifts the limit. The same object merges again without setting the texts anew, and since
    // the other side equals the base, the result is the changed text.
    m.MaxRows = 0;
    EXPECT_EQ(m.Merge(), 0);
    EXPECT_EQ(m.MergedText(), changed);
  }
}

TEST(MergeBinary, NulInFirstBlock) {
  EXPECT_TRUE(LooksBinary(std::string("ab\0", 3)));
  EXPECT_FALSE(LooksBinary("plain text\n"));
  // Only the first 8000 bytes are looked at: a NUL at offset 8000 goes unseen, while one at 7999,
  // the last inside the block, marks the text as binary.
  EXPECT_FALSE(LooksBinary(std::string(8000, 'x') + std::string(1, '\0')));
  EXPECT_TRUE(LooksBinary(std::string(7999, 'x') + std::string(1, '\0')));
}

// Two blocks inserted at one place of a header of this project's history,
// each beside a blank line: one alignment put its block above the blank, the
// other below, so they seemed one line apart. Either could lie on either
// side of it, so they conflict, as git finds.
TEST(MergeSlides, BlocksThatCouldMeetConflict) {
  // Opened in binary mode so that the bytes reach the engine unaltered. A file that cannot be
  // opened gives an empty string, which the check on the base below catches.
  const auto read = [](const char* ext) {
    std::ifstream in(test::InBuildTree(std::string("merge/tests/data/insert-beside-blank.") + ext),
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string base = read("base"), local = read("local"), remote = read("remote");
  ASSERT_FALSE(base.empty());
  TThreeWayMerge m;
  m.SetTexts(base, local, remote);
  ASSERT_EQ(m.Merge(), 0);
  ASSERT_EQ(m.ConflictCount(), 1);
  const std::string text = m.MergedText();
  // Both inserted blocks must still be in the marked text; a conflict count of 1 would not show
  // that one was lost.
  EXPECT_NE(text.find("bool KeepUnderSecondName"), std::string::npos);
  EXPECT_NE(text.find("bool MakeFolder"), std::string::npos);
}

}  // namespace
}  // namespace qv
