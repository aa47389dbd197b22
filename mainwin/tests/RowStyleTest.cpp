/*
 * Checks the pure functions that turn a compared pair into what a row shows: status colour per
 * side, attribute letters, tree line segments and caption texts. No window is needed, since
 * entries, pairs and rules are built by hand and passed in. The colour tests give each role its
 * own small number, so a returned value tells which rule won.
 */
#include <gtest/gtest.h>

#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "mainwin/core/RowStyle.h"

namespace qv {
namespace {

// Times count in 100 ns ticks: 3600 s times 10,000,000 ticks.
constexpr int64_t kHour = 36'000'000'000LL;

// A file pair built by hand: left and right entries with times, a status.
struct PairFixture {
  // The folders stand before the entries because members are built in declaration order and each
  // entry takes its folder's address.
  TFolder leftDir{nullptr, "/l"}, rightDir{nullptr, "/r"};
  TEntry left{&leftDir, "a.txt"}, right{&rightDir, "a.txt"};
  TEntryCompare pair{nullptr};
  TTreeCompare tree;
  TFolderColors colors;

  PairFixture() {
    pair.Left = &left;
    pair.Right = &right;
    // Age plays no part unless a test turns the cutoff on.
    tree.CutoffDisabled = true;
    colors.Font = 1;
    colors.Newer = 2;
    colors.Older = 3;
    colors.OlderThan = 4;
    colors.SingleSide = 5;
  }
};

// The cutoff is tested first and for each side alone, then match or orphan, then which time is
// newer. With the cutoff at 50 hours, a left time of 10 gives 4 (OlderThan) while a right time of
// 100 still gives 2 (Newer). A mismatch whose times are equal or not compared gives Newer on both
// sides.
TEST(RowStyle, StatusColourRulesInOrder) {
  struct Case {
    const char* name;
    int64_t leftTime, rightTime;
    TPairStatus status;
    bool rightPresent, checkTimestamp, cutoff;
    uint32_t leftColour, rightColour;
  } cases[] = {
      {"matching", 100 * kHour, 100 * kHour, TPairStatus::Match, true, true, false, 1, 1},
      {"left newer", 101 * kHour, 100 * kHour, TPairStatus::Mismatch, true, true, false, 2, 3},
      {"left older", 100 * kHour, 101 * kHour, TPairStatus::Mismatch, true, true, false, 3, 2},
      {"same time, mismatched", 100 * kHour, 100 * kHour, TPairStatus::Mismatch, true, true, false, 2,
       2},
      {"times not compared", 100 * kHour, 101 * kHour, TPairStatus::Mismatch, true, false, false, 2, 2},
      {"orphan", 100 * kHour, 0, TPairStatus::LeftOnly, false, true, false, 5, 5},
      {"cutoff beats matching", 10 * kHour, 10 * kHour, TPairStatus::Match, true, true, true, 4, 4},
      {"cutoff beats orphan", 10 * kHour, 0, TPairStatus::LeftOnly, false, true, true, 4, 4},
      {"only the older side is past the cutoff", 10 * kHour, 100 * kHour, TPairStatus::Mismatch, true,
       true, true, 4, 2},
  };
  for (const auto& c : cases) {
    PairFixture f;
    f.left.Time = c.leftTime;
    f.right.Time = c.rightTime;
    f.pair.Status = c.status;
    // The right colour listed for an orphan is never checked, as that side has no entry.
    if (!c.rightPresent) f.pair.Right = nullptr;
    f.tree.Criteria.SetCheckTimestamp(c.checkTimestamp);
    f.tree.CutoffDisabled = !c.cutoff;
    f.tree.CutoffTime = 50 * kHour;
    EXPECT_EQ(SideStatusColor(f.tree, f.pair, TSide::Left, f.colors, {}), c.leftColour) << c.name;
    if (c.rightPresent) {
      EXPECT_EQ(SideStatusColor(f.tree, f.pair, TSide::Right, f.colors, {}), c.rightColour) << c.name;
    }
  }
}

TEST(RowStyle, PendingLinkShowsLimeOnItsSideOnly) {
  PairFixture f;
  f.pair.Status = TPairStatus::Mismatch;
  TPendingLink link{TSide::Left, &f.left, {}, 0};
  EXPECT_EQ(SideStatusColor(f.tree, f.pair, TSide::Left, f.colors, link), kLinkColor);
  EXPECT_NE(SideStatusColor(f.tree, f.pair, TSide::Right, f.colors, link), kLinkColor);
  // The link still holds its entry; without a side it colours nothing.
  link.Side.reset();
  EXPECT_NE(SideStatusColor(f.tree, f.pair, TSide::Left, f.colors, link), kLinkColor);
}

// The pair is one-sided and the cutoff is on, yet neither rule applies to a folder.
TEST(RowStyle, FolderPairsTakeTheFontColour) {
  TFolder l(nullptr, "/l"), r(nullptr, "/r");
  TFolder sub(&l, "sub");
  TFolderCompare pair(nullptr);
  pair.Left = &sub;
  TTreeCompare tree;
  tree.CutoffDisabled = false;
  tree.CutoffTime = 100 * kHour;
  TFolderColors colors;
  colors.Font = 7;
  EXPECT_EQ(SideStatusColor(tree, pair, TSide::Left, colors, {}), 7u);
}

// The second argument decides whether the archive bit 0x20 is shown: 0x21 without it leaves only
// "r", and 0x20 alone leaves no text, not even empty brackets.
TEST(RowStyle, AttributeLetters) {
  EXPECT_EQ(AttributeText(0, true), "");
  EXPECT_EQ(AttributeText(0x20, false), "");
  EXPECT_EQ(AttributeText(0x27, true), "  (ashr)");
  EXPECT_EQ(AttributeText(0x21, false), "  (r)");
}

TEST(RowStyle, TreeLinesPerLevel) {
  std::vector<TLineSegment> segs;
  // Level 1 passes by, level 2 is a middle child, level 3 the last child, level 4 blank.
  const char lines[32] = {'|', '>', '\\', ' '};
  // Each level is 16 wide, its vertical 8 left of the level's right edge: x = 10, 26, 42. The
  // segments number 1 + 2 + 2 + 0, the blank level adding only width, so the text starts at 66.
  int left = TreeLineSegments(lines, 4, 2, 0, 8, 17, segs);
  EXPECT_EQ(left, 2 + 4 * 16);
  ASSERT_EQ(segs.size(), 5u);
  EXPECT_EQ(segs[0].X1, 10);  // level 1: x = 18 - 8, full height, no branch
  EXPECT_EQ(segs[0].Y2, 17);
  EXPECT_EQ(segs[1].Y2, 17);  // level 2: full height and a branch
  EXPECT_EQ(segs[2].Y1, 8);
  EXPECT_EQ(segs[2].X2, 36);
  EXPECT_EQ(segs[3].Y2, 8);  // level 3: down to the middle only
  EXPECT_EQ(segs[4].X1, 42);
  segs.clear();
  EXPECT_EQ(TreeLineSegments(lines, 0, 2, 0, 8, 17, segs), 2);
  EXPECT_TRUE(segs.empty());
}

TEST(RowStyle, Texts) {
  EXPECT_EQ(TimeZoneCaption(0), "");
  EXPECT_EQ(TimeZoneCaption(1), "+1:00");
  EXPECT_EQ(TimeZoneCaption(-12), "-12:00");
  EXPECT_EQ(WindowCaption("Web"), "Quorva Compare - \"Web\"");
  // An empty folder gives an empty text, whatever the counts.
  EXPECT_EQ(SideStatusText("", 3, 10, 10, false), "");
  std::string t = SideStatusText("/", 2, 1536, 1048576, true);
  EXPECT_EQ(t, "Selected: 2 file(s), 1.5KB  (1MB free on /)");
}

}  // namespace
}  // namespace qv
