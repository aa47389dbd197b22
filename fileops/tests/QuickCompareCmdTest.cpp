/*
 * Drives QuickCompareSelection over real files on two sides and checks what comes back by three
 * routes: the returned summary, the calls made on the view, and the messages asked of the prompt.
 * A test writes its files, sets filters or criteria, calls Load to list both sides and only then
 * selects rows, since the selection is made of row numbers in the display. The compare also writes
 * its verdict back into the rows, so a status is read before and after the run where that matters.
 */
#include <unistd.h>

#include <chrono>

#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/QuickCompareCmd.h"
#include "platform/Locale.h"
#include "shell/testsupport/Watchdog.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Turns the calls into one ordered list of strings, so a test can check their order as well as
// their presence. ShowResult logs only that it was called, because the summary itself is checked
// through the return value. Clearing `visible` plays a window the user has closed.
class TRecordingView : public IQuickCompareView {
 public:
  void Start(const std::string& caption) override { log.push_back("start:" + caption); }
  void ShowFile(const std::string& rel) override { log.push_back("file:" + rel); }
  bool IsVisible() const override { return visible; }
  void ShowResult(const TQuickCompareSummary&) override { log.push_back("result"); }
  void Hide() override { log.push_back("hide"); }
  std::vector<std::string> log;
  bool visible = true;
};

class QuickCompareCmdTest : public FileOpsTest {
 protected:
  // The regional settings are set through a free function and outlast the fixture, so the date
  // format chosen by one test has to be undone here.
  void TearDown() override { platform::ResetRegionalSettings(); }
  // Selects the rows shown at this moment, so it must be called after Load. Files inside a closed
  // folder have no row of their own and are reached through the folder's row.
  TRowSelection All() const {
    TRowSelection s;
    for (int i = 0; i < tree.Display.Count(); ++i) s.Select(i);
    return s;
  }
  TRecordingView view;
};

TEST_F(QuickCompareCmdTest, SummaryOfMismatchesSkippedFilesAndMissingOnes) {
  platform::SetRegionalSettings(platform::RegionalSettings{});  // M/d/yy h:mm:ss AMPM
  File(L("a.txt"), "same");
  File(R("a.txt"), "same");
  File(L("b.txt"), "xxxx");  // equal by size and time, not by contents
  File(R("b.txt"), "yyyy");
  // The reverse of b.txt: the listing calls this pair different because of its dates, and only
  // reading the contents can turn it into a match.
  File(L("c.txt"), "same", 1000);  // different dates, equal contents
  File(R("c.txt"), "same", 2000);
  ASSERT_EQ(::symlink(L("gone").c_str(), L("d.txt").c_str()), 0);  // cannot be opened
  File(R("d.txt"), "d");
  // A folder found on one side only is reported as one missing folder, without naming the file in
  // it.
  File(L("only/x"), "x");
  File(L("sub/x.txt"), "1234");
  File(R("sub/x.txt"), "4321");
  File(L("sub/y.txt"), "y");
  File(R("e.txt"), "e");
  tree.Filters = {"*.*"};
  Load();
  // These two statuses come from the listing alone. They are pinned down first so that the
  // opposite values expected after the run can only come from the compare.
  ASSERT_EQ(tree.Display.Row(RowOf("b.txt"))->Status, TPairStatus::Match);
  ASSERT_EQ(tree.Display.Row(RowOf("c.txt"))->Status, TPairStatus::Mismatch);

  TQuickCompareSummary s = QuickCompareSelection(tree, All(), view);

  EXPECT_EQ(s.Label, "File mismatch(es)");
  EXPECT_TRUE(s.Warning);
  ASSERT_FALSE(s.Lines.empty());
  // The first line holds the time of the run, so it is matched by pattern and cut off before the
  // exact check of the rest.
  EXPECT_THAT(s.Lines[0], MatchesRegex("Binary Compare on [0-9]+/[0-9]+/[0-9][0-9] "
                                       "[0-9]+:[0-9][0-9]:[0-9][0-9] (AM|PM)"));
  std::vector<std::string> rest(s.Lines.begin() + 1, s.Lines.end());
  // The five compared pairs are a, b, c, d and sub/x: two match (a, c), two differ (b, sub/x) and
  // one is skipped (d), so a skipped pair still counts in the total. A missing entry is named by
  // the path where it is absent, so y.txt, which exists on the left, appears under the right
  // folder.
  EXPECT_THAT(rest, ElementsAreArray({
                        "   " + L(),
                        "   " + R(),
                        std::string("   Filters:  *.*"),
                        std::string(),
                        std::string("Total of 5 files compared"),
                        std::string(),
                        std::string("2 matching files found"),
                        std::string(),
                        std::string(),
                        std::string("Mismatched Files:"),
                        std::string("   sub/x.txt"),
                        std::string("   b.txt"),
                        std::string(),
                        std::string("Skipped Files:"),
                        std::string("  d.txt"),
                        std::string(),
                        std::string("Missing Files/Folders:"),
                        "   " + R("only"),
                        "   " + R("sub/y.txt"),
                        "   " + L("e.txt"),
                    }));
  // The compared pairs take the contents' verdict.
  EXPECT_EQ(tree.Display.Row(RowOf("b.txt"))->Status, TPairStatus::Mismatch);
  EXPECT_EQ(tree.Display.Row(RowOf("c.txt"))->Status, TPairStatus::Match);
  // The unreadable d.txt costs one message and the run goes on to the other pairs.
  EXPECT_THAT(Asked(), ElementsAre(StartsWith("Message:Can't open " + L("d.txt") + "\r")));
  EXPECT_EQ(view.log.front(), "start:Binary Compare");
  EXPECT_THAT(view.log, testing::Contains("file:sub/x.txt"));
  EXPECT_EQ(view.log.back(), "hide");
  // No pairs were built inside the closed folder.
  EXPECT_FALSE(static_cast<TFolderCompare*>(tree.Display.Row(RowOf("sub")))->Expanded);
}

// Below a closed folder pair, a folder left out by a folder mask is not
// compared.
TEST_F(QuickCompareCmdTest, FoldersLeftOutAreNotCompared) {
  File(L("sub/a.txt"), "same");
  File(R("sub/a.txt"), "same");
  // Same size but different contents, so if build were entered by mistake it would show up both as
  // a second compared file and as a mismatch.
  File(L("sub/build/b.txt"), "xxxx");
  File(R("sub/build/b.txt"), "yyyy");
  tree.Filters = {"-build/"};
  Load();
  TQuickCompareSummary s = QuickCompareSelection(tree, All(), view);
  EXPECT_EQ(s.Compared, 1);
  EXPECT_TRUE(s.Mismatched.empty());
  EXPECT_EQ(view.log,
            (std::vector<std::string>{"start:Binary Compare", "file:sub/a.txt", "result", "hide"}));
}
TEST_F(QuickCompareCmdTest, AllMatchingAndTextBasedCaption) {
  // The two a.txt files differ as bytes, by a carriage return, and match only when compared as
  // text.
  tree.Criteria.SetUseTextBasedQC(true);
  File(L("a.txt"), "x\n");
  File(R("a.txt"), "x\r\n");
  File(L("b.txt"), "y");
  File(R("b.txt"), "y");
  Load();
  TQuickCompareSummary s = QuickCompareSelection(tree, All(), view);
  EXPECT_EQ(s.Label, "All 2 file(s) match");
  EXPECT_FALSE(s.Warning);
  // The same layout as in the mixed summary up to its ninth line: caption, two folders, filters,
  // blank, total, blank, matches, blank. With nothing mismatched, skipped or missing, no list
  // follows.
  ASSERT_EQ(s.Lines.size(), 9u);
  EXPECT_THAT(s.Lines[0], StartsWith("Text-Based Compare on "));
  EXPECT_EQ(s.Lines[3], "   Filters:");
  EXPECT_EQ(s.Lines[7], "All 2 files match");
}

TEST_F(QuickCompareCmdTest, CancelledOrClosedRunShowsNoSummary) {
  File(L("a.txt"), "a");
  File(R("a.txt"), "a");
  File(L("b.txt"), "b");
  File(R("b.txt"), "c");
  Load();
  // The log holds "start" and one "file" entry when its size first passes 1, so the cancel arrives
  // after a.txt was begun and b.txt is never shown. The pair already done still counts as
  // compared.
  prompt.onProcessMessages = [&] {
    if (view.log.size() > 1) CancelRequested = true;  // after the first file
  };
  TQuickCompareSummary s = QuickCompareSelection(tree, All(), view);
  EXPECT_TRUE(s.Cancelled);
  EXPECT_EQ(s.Compared, 1);
  EXPECT_TRUE(s.Lines.empty());
  EXPECT_THAT(view.log, ElementsAre("start:Binary Compare", "file:a.txt", "hide"));

  // Both the hook and the flag must be cleared before the second run, or it would be cancelled
  // too. That run compares both pairs to the end, but builds no lines because the view is no
  // longer visible.
  prompt.onProcessMessages = nullptr;
  CancelRequested = false;
  view.visible = false;
  view.log.clear();
  s = QuickCompareSelection(tree, All(), view);
  EXPECT_EQ(s.Compared, 2);
  EXPECT_TRUE(s.Lines.empty());
  EXPECT_EQ(view.log.back(), "hide");
}

// Links back up the tree are never followed, however many there are (two on
// each side would otherwise branch without end); a loop on one side still
// lets the other side's real folder be compared.
TEST_F(QuickCompareCmdTest, LinksBackUpTheTreeAreNotFollowed) {
  for (const std::string& side : {L(), R()}) {
    File(side + "/x/f.txt", "f");
    File(side + "/y/g.txt", "g");
    // Both links lead to the side's top folder, which holds x and y again, so following them would
    // double the number of paths at every turn: x/a/x, x/a/y and so on.
    ASSERT_EQ(::symlink("..", (side + "/x/a").c_str()), 0);
    ASSERT_EQ(::symlink("..", (side + "/y/a").c_str()), 0);
  }
  // On the left, loop is a link to the folder it lies in; on the right it is a real folder. Its
  // l.txt must therefore be reported as missing on the left.
  ASSERT_EQ(::symlink(".", L("loop").c_str()), 0);
  File(R("loop/l.txt"), "l");
  Load();
  TQuickCompareSummary s;
  // The time limit makes an endless walk show up as a failure of this test.
  FinishWithin(std::chrono::seconds(20), "quick compare of links back up the tree",
               [&] { s = QuickCompareSelection(tree, All(), view); });
  // Only x/f.txt and y/g.txt are pairs; a higher count would mean that a link had been followed.
  EXPECT_EQ(s.Compared, 2);
  EXPECT_EQ(s.Matches, 2);
  EXPECT_THAT(s.Missing, ElementsAre("   " + L("loop/l.txt")));
  EXPECT_THAT(Asked(), ElementsAre());
}

}  // namespace
}  // namespace qv::test
