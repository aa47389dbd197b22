// The tree comparison: expanding and collapsing, the display filter and the
// cutoff, refreshing, rechecking and removing pairs, tree lines, and the row
// bookkeeping and its notices staying exact throughout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "folders/core/Snapshot.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "platform/FileTime.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "shell/testsupport/Watchdog.h"

namespace qv {
namespace {

using test::CheckRows;
using test::FolderChild;
using test::Rows;
using test::TempDir;
using test::TMirrorObserver;
using test::TScriptedPrompt;
using Lines = std::vector<std::string>;

// The tests count from here: b.txt and c.txt are 100 seconds later on one side, and lonly.txt is
// 500 seconds later.
constexpr int64_t T0 = 1'600'000'000;

// a.txt match, b.txt left older, c.txt left newer, d.txt size only,
// lonly.txt left only; sub/ on both sides with a file and deep/ below it;
// lsub/ left only with two files; rsub/ right only with one.
struct Tree {
  // The folders are declared before the comparison, so they are destroyed after it and their files
  // exist for as long as it does.
  TempDir l, r;
  TTreeCompare t;
  Tree() {
    // The times are set after writing, because writing would change them again.
    auto both = [&](const std::string& n, const std::string& lc, const std::string& rc, int64_t lt,
                    int64_t rt) {
      l.Write(n, lc);
      r.Write(n, rc);
      test::SetMTime(l / n, lt);
      test::SetMTime(r / n, rt);
    };
    both("a.txt", "1", "1", T0, T0);
    both("b.txt", "1", "1", T0, T0 + 100);
    both("c.txt", "1", "1", T0 + 100, T0);
    both("d.txt", "1", "22", T0, T0);
    l.Write("lonly.txt", "1");
    test::SetMTime(l / "lonly.txt", T0 + 500);
    both("sub/x.txt", "1", "1", T0, T0);
    l.Write("sub/deep/y", "1");
    // An empty deep/ on the right makes deep a pair of folders, with y alone on the left inside
    // it.
    r.MakeDir("sub/deep");
    l.Write("lsub/f1", "1");
    l.Write("lsub/f2", "1");
    r.Write("rsub/g", "1");
    t.ShowFolders = true;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
    // Reads nothing yet: the root has no children until a test expands it.
    t.SetBases(l.path(), r.path());
  }
};

const Lines kAllRows = {
    "lsub/|-:3",     "  f1|-:3",        "  f2|-:3",      "-|rsub/:4",       "  -|g:4",
    "sub/|sub/:0",   "  deep/|deep/:0", "    y|-:3",     "  x.txt|x.txt:0", "a.txt|a.txt:0",
    "b.txt|b.txt:2", "c.txt|c.txt:2",   "d.txt|d.txt:2", "lonly.txt|-:3",
};

TEST(TreeCompare, ExpandPairShowsOneLevelAndExpandAllEverything) {
  Tree f;
  // Attached before the first row exists, because the mirror builds its copy of the rows from the
  // notices alone and would miss any sent earlier.
  TMirrorObserver mirror(f.t);
  f.t.ExpandPair(f.t.Root.get());
  EXPECT_EQ(Rows(f.t), (Lines{"lsub/|-:3", "-|rsub/:4", "sub/|sub/:0", "a.txt|a.txt:0", "b.txt|b.txt:2",
                              "c.txt|c.txt:2", "d.txt|d.txt:2", "lonly.txt|-:3"}));
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
  // Made only now, so that its progress list holds what Expand All reports and nothing of the
  // single level opened before.
  TScriptedPrompt prompt;
  f.t.ExpandAll();
  EXPECT_EQ(Rows(f.t), kAllRows);
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
  EXPECT_EQ(prompt.Progress().front(), "show:Expanding...");
  EXPECT_EQ(prompt.Progress().back(), "hide");
  // One switch off and one on over the whole test: Expand All does this once around all its rows,
  // not once per folder, and opening a single level does not do it.
  EXPECT_EQ(mirror.windowToggles, (std::vector<bool>{false, true}));
  EXPECT_EQ(mirror.depth, 0);
}

// Expand All reads ahead on worker threads, a bounded distance ahead of the
// walk; a tree wider than that bound and deeper than the folders it keeps
// open gives the rows of a walk that opens each folder itself.
TEST(TreeCompare, ExpandAllReadAheadGivesTheRowsOfAPlainWalk) {
  TempDir l, r;
  // Makes D0 to D349 and D0x to D349x. Every seventh folder is missing on the left and another
  // seventh on the right, never the same one, and each fifth file has another size on the right,
  // so the rows hold matches, mismatches and single sides.
  for (int i = 0; i < 700; ++i) {
    const std::string n = "wide/D" + std::to_string(i % 350) + (i < 350 ? "" : "x") + "/f";
    if (i % 7 != 1) l.Write(n, "1");
    if (i % 7 != 2) r.Write(n, i % 5 ? "1" : "22");
  }
  // A chain of 280 folders, named A and b in turn, with a file at each level whose size differs at
  // every third.
  std::string deep = "deep";
  for (int i = 0; i < 280; ++i) {
    deep += i % 2 ? "/b" : "/A";
    l.Write(deep + "/f", "1");
    r.Write(deep + "/f", i % 3 ? "1" : "22");
  }
  l.Write(".hidden/f", "1");
  auto make = [&](TTreeCompare& t) {
    t.ShowFolders = true;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
    t.Criteria.SetCheckSize(true);
    t.SetBases(l.path(), r.path());
  };
  TScriptedPrompt prompt;
  TTreeCompare ahead, plain;
  make(ahead);
  make(plain);
  // The time limit turns a walk that hangs into a failed test.
  test::FinishWithin(std::chrono::seconds(60), "expand all", [&] { ahead.ExpandAll(); });
  // Opens one pair at a time from the top down, the way clicks would. It is a std::function
  // because a lambda held in auto cannot call itself by name.
  std::function<void(TFolderCompare*)> open = [&](TFolderCompare* p) {
    plain.ExpandPair(p);
    for (auto& c : p->Children)
      if (c->IsFolderPair()) open(static_cast<TFolderCompare*>(c.get()));
  };
  open(plain.Root.get());
  EXPECT_EQ(Rows(ahead), Rows(plain));
  // wide/ gives 1 + 700 + 700 rows and deep/ gives 1 + 280 + 280, which is 1962. The bound keeps
  // two lists that are equally short from passing.
  EXPECT_GT(Rows(plain).size(), 1900u);
  EXPECT_EQ(CheckRows(ahead), "");
}

TEST(TreeCompare, CollapseRemovesOpenSubfoldersAndMovesRowsUp) {
  Tree f;
  TMirrorObserver mirror(f.t);
  TScriptedPrompt prompt;
  f.t.ExpandAll();
  TFolderCompare* sub = FolderChild(f.t.Root.get(), "sub");
  TEntryCompare* a = test::Child(f.t.Root.get(), "a.txt");
  EXPECT_EQ(a->DisplayIndex, 9);
  f.t.CollapsePair(sub);
  EXPECT_EQ(a->DisplayIndex, 6);  // three rows went: deep/, y, x.txt
  EXPECT_FALSE(sub->Expanded);
  // Collapsing drops the child pairs, so pointers to deep/ or x.txt taken earlier are no longer
  // valid. sub itself and its siblings stay where they are.
  EXPECT_TRUE(sub->Children.empty());
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
  f.t.ExpandPair(sub);  // one level again
  // deep/ was open before the collapse and comes back closed, so x.txt follows it directly and y
  // has no row.
  EXPECT_EQ(Rows(f.t)[6], "  deep/|deep/:0");
  EXPECT_EQ(Rows(f.t)[7], "  x.txt|x.txt:0");
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
  f.t.CollapseAll();
  // Only the eight rows directly below the root remain.
  EXPECT_EQ(Rows(f.t).size(), 8u);
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
}

struct FilterCase {
  TDisplayFilter filter;
  Lines files;  // visible file rows, in order
};
// GoogleTest finds this function by the argument's type and uses it to describe a failing case,
// instead of dumping the object's bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << "filter " << static_cast<int>(c.filter); }

class DisplayFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DisplayFilters, FileRowsAndFoldersKeptOpen) {
  Tree f;
  TMirrorObserver mirror(f.t);
  TScriptedPrompt prompt;
  f.t.ExpandAll();
  // Counted after Expand All, which has a progress window of its own.
  const size_t progressBefore = prompt.Progress().size();
  f.t.SetDisplayFilter(GetParam().filter);
  f.t.RefreshDisplay();
  Lines files;
  // Folder rows are told by their slash and dropped. The indentation is cut off as well, so the
  // expected lists name just the files, at whatever depth they lie.
  for (const auto& row : Rows(f.t))
    if (row.find("/") == std::string::npos) files.push_back(row.substr(row.find_first_not_of(' ')));
  EXPECT_EQ(files, GetParam().files);
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
  // Nothing was read, so no progress window.
  EXPECT_EQ(prompt.Progress().size(), progressBefore);
  // All rows come back without another read, so filtering hides pairs but keeps them in the tree.
  f.t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  f.t.RefreshDisplay();
  EXPECT_EQ(Rows(f.t), kAllRows);
  EXPECT_EQ(CheckRows(f.t), "");
}

// A file that exists on one side only counts as mismatched but not as double-sided, and it is
// neither older nor newer. That is why lonly.txt is listed under MismatchedFiles and SingleSides
// and missing from the two time filters.
INSTANTIATE_TEST_SUITE_P(
    Filters, DisplayFilters,
    ::testing::Values(FilterCase{TDisplayFilter::AnyFiles,
                                 {"f1|-:3", "f2|-:3", "-|g:4", "y|-:3", "x.txt|x.txt:0", "a.txt|a.txt:0",
                                  "b.txt|b.txt:2", "c.txt|c.txt:2", "d.txt|d.txt:2", "lonly.txt|-:3"}},
                      FilterCase{TDisplayFilter::MismatchedFiles,
                                 {"f1|-:3", "f2|-:3", "-|g:4", "y|-:3", "b.txt|b.txt:2", "c.txt|c.txt:2",
                                  "d.txt|d.txt:2", "lonly.txt|-:3"}},
                      FilterCase{TDisplayFilter::MatchingFiles, {"x.txt|x.txt:0", "a.txt|a.txt:0"}},
                      FilterCase{TDisplayFilter::DoubleSides,
                                 {"x.txt|x.txt:0", "a.txt|a.txt:0", "b.txt|b.txt:2", "c.txt|c.txt:2",
                                  "d.txt|d.txt:2"}},
                      FilterCase{TDisplayFilter::MismatchedDoubleSides,
                                 {"b.txt|b.txt:2", "c.txt|c.txt:2", "d.txt|d.txt:2"}},
                      FilterCase{TDisplayFilter::SingleSides,
                                 {"f1|-:3", "f2|-:3", "-|g:4", "y|-:3", "lonly.txt|-:3"}},
                      // Equal times with a size difference are neither older nor newer.
                      FilterCase{TDisplayFilter::LeftOlder, {"b.txt|b.txt:2"}},
                      FilterCase{TDisplayFilter::LeftNewer, {"c.txt|c.txt:2"}}));

TEST(TreeCompare, CutoffHidesPairsWithNoSideLaterThanIt) {
  Tree f;
  TScriptedPrompt prompt;
  f.t.ExpandPair(f.t.Root.get());
  f.t.CutoffDisabled = false;
  // The later sides of b.txt and c.txt are exactly T0 + 100 and are hidden. One second less,
  // below, brings both back. lonly.txt at T0 + 500 stays throughout, and folder rows are not
  // subject to the cutoff.
  f.t.CutoffTime = test::LocalFileTime(T0 + 100);  // equal counts as older
  f.t.RefreshDisplay();
  EXPECT_EQ(Rows(f.t), (Lines{"lsub/|-:3", "-|rsub/:4", "sub/|sub/:0", "lonly.txt|-:3"}));
  f.t.CutoffTime = test::LocalFileTime(T0 + 99);
  f.t.RefreshDisplay();
  EXPECT_EQ(Rows(f.t), (Lines{"lsub/|-:3", "-|rsub/:4", "sub/|sub/:0", "b.txt|b.txt:2", "c.txt|c.txt:2",
                              "lonly.txt|-:3"}));
}

TEST(TreeCompare, TreeLinesPerSide) {
  TempDir l, r;
  l.Write("f/a", "");
  l.Write("f/b", "");
  r.Write("f/b", "");
  r.Write("f/c", "");
  l.MakeDir("f/g");
  r.Write("f/g/z", "");
  TTreeCompare t;
  t.ShowFolders = true;
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  t.CutoffDisabled = true;
  // The files are written one after another with no fixed times, so a time check could make b a
  // mismatch by chance.
  t.Criteria.SetCheckTimestamp(false);
  t.SetBases(l.path(), r.path());
  TScriptedPrompt prompt;
  t.ExpandAll();
  Lines got;
  for (auto* p : t.Display.Rows())
    got.push_back(std::string(p->LeftLines.Text().data(), 3) + "|" +
                  std::string(p->RightLines.Text().data(), 3));
  EXPECT_EQ(Rows(t), (Lines{"f/|f/:0", "  g/|g/:0", "    -|z:4", "  a|-:3", "  b|b:0", "  -|c:4"}));
  // Each side draws its own tree. A > has a later sibling on that side and a backslash has none: b
  // is last on the left, while on the right c still follows it. A bar passes a row that this side
  // lacks, as on the right of a, and below the last entry the side is blank, as on the left of c.
  EXPECT_EQ(got, (Lines{"   |   ", ">  |>  ", "|  ||\\ ", ">  ||  ", "\\  |>  ", "   |\\  "}));
}

TEST(TreeCompare, FolderThatIsItsOwnAncestorIsShownNotOpened) {
  TempDir l, r;
  l.Write("a/file", "");
  // Leads from a/ back to the left base, and self does the same from the base itself; each would
  // otherwise open without end.
  symlink("..", (l / "a/up").c_str());
  symlink(".", (l / "self").c_str());
  r.MakeDir("a");
  TTreeCompare t;
  t.ShowFolders = true;
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  t.CutoffDisabled = true;
  t.SetBases(l.path(), r.path());
  TScriptedPrompt prompt;
  t.ExpandAll();  // ends
  EXPECT_EQ(Rows(t), (Lines{"a/|a/:0", "  up/|-:3", "  file|-:3", "self/|-:3"}));
  TFolderCompare* self = FolderChild(t.Root.get(), "self");
  EXPECT_TRUE(t.IsLoop(self));
  // Opening the pair directly is refused as well, not just passed over by Expand All.
  t.ExpandPair(self);
  EXPECT_FALSE(self->Expanded);
  EXPECT_FALSE(FolderChild(FolderChild(t.Root.get(), "a"), "up")->Expanded);
}

// A loop on one side hides nothing of the other side's real folder: the pair
// opens, the loop's side empty, by a click, by Expand All and after a refresh.
TEST(TreeCompare, LoopOnOneSideOpensTheOtherSidesFolder) {
  for (bool loopLeft : {true, false}) {
    SCOPED_TRACE(loopLeft);
    TempDir loopSide, realSide;
    loopSide.Write("top.txt", "t");
    ASSERT_EQ(symlink(".", (loopSide / "loop").c_str()), 0);
    // The other side has a real folder under the same name, so the two form one pair of which only
    // one side is a loop.
    realSide.Write("loop/l.txt", "l");
    TTreeCompare t;
    t.ShowFolders = true;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
    t.SetBases(loopLeft ? loopSide.path() : realSide.path(),
               loopLeft ? realSide.path() : loopSide.path());
    TScriptedPrompt prompt;
    const Lines expected = loopLeft ? Lines{"loop/|loop/:0", "  -|l.txt:4", "top.txt|-:3"}
                                    : Lines{"loop/|loop/:0", "  l.txt|-:3", "-|top.txt:4"};
    t.ExpandPair(t.Root.get());
    TFolderCompare* loop = FolderChild(t.Root.get(), "loop");
    EXPECT_FALSE(t.IsLoop(loop));
    t.ExpandPair(loop);
    EXPECT_TRUE(loop->Expanded);
    EXPECT_EQ(Rows(t), expected);
    // The reread lists the open pair afresh, and must neither close it nor start listing the
    // loop's side.
    t.MarkForReread();
    t.RefreshDisplay();
    EXPECT_EQ(Rows(t), expected);
    // Setting the same bases again drops all pairs, so Expand All starts from nothing instead of
    // finding the folder already open.
    t.SetBases(t.LeftBase(), t.RightBase());
    t.ExpandAll();
    EXPECT_EQ(Rows(t), expected);
  }
}

// A loop far below the folder it leads back to, past the ancestors the
// read-ahead keeps, and a folder reached twice by links (the same identity,
// no loop): the walk ends, opens the second and not the loop.
TEST(TreeCompare, ALoopFarDownIsShownNotOpenedAndTwoLinksToOneFolderAreBothOpened) {
  TempDir l, r;
  const std::string bottom = test::MakeDeepFolders(l.MakeDir("top"), 100, "d");
  // Leads from the bottom of the chain to top, 100 levels up. The right base is empty, so each row
  // here is left only.
  ASSERT_EQ(symlink((l / "top").c_str(), (bottom + "/up").c_str()), 0);
  l.Write("shared/x", "");
  symlink((l / "shared").c_str(), (l / "top/one").c_str());
  symlink((l / "shared").c_str(), (l / "top/two").c_str());
  TTreeCompare t;
  t.ShowFolders = true;
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  t.CutoffDisabled = true;
  t.SetBases(l.path(), r.path());
  TScriptedPrompt prompt;
  t.ExpandAll();  // ends
  const Lines rows = Rows(t);
  // shared and x; top, the chain and up; one and two with x in each
  ASSERT_EQ(rows.size(), 2u + 1 + 100 + 1 + 2 * 2);
  // Rows 0 and 1 are shared/ and x, 2 is top/, and 3 to 102 are the chain, which puts up/ at 103.
  // one/ and two/ come after it.
  EXPECT_EQ(rows[103].substr(rows[103].find_first_not_of(' ')), "up/|-:3");
  TFolderCompare* p = FolderChild(t.Root.get(), "top");
  for (int i = 0; i < 100; ++i) p = FolderChild(p, "d");
  TFolderCompare* up = FolderChild(p, "up");
  EXPECT_TRUE(t.IsLoop(up));
  EXPECT_FALSE(up->Expanded);
  for (const char* link : {"one", "two"}) {
    TFolderCompare* f = FolderChild(FolderChild(t.Root.get(), "top"), link);
    // Both links lead to shared, but shared is not an ancestor of either, and only an ancestor
    // makes a loop.
    EXPECT_FALSE(t.IsLoop(f)) << link;
    EXPECT_TRUE(f->Expanded) << link;
    EXPECT_EQ(f->Children.size(), 1u) << link;
  }
}

// A folder a folder mask leaves out is neither shown nor opened: one that
// cannot be read gives no warning, and the snapshot of the side leaves it
// out too.
TEST(TreeCompare, FoldersLeftOutAreNeitherShownNorOpened) {
  TempDir l, r;
  l.Write("build/out.o", "1");
  l.Write("src/a.c", "1");
  l.Write("src/gen.tmp/t", "1");
  l.Write("build.c", "1");
  r.Write("src/a.c", "1");
  // The same folder name further down, to show that the mask holds at each level and not only
  // below the base.
  r.Write("src/build/deep/x", "1");
  test::SetMTime(l / "src/a.c", 1000000000);
  test::SetMTime(r / "src/a.c", 1000000000);
  // With all permissions taken away, an attempt to list the folder would bring up a warning, and
  // that is how the test would notice it being opened. The permissions are given back after the
  // walk.
  r.MakeDir("build");
  ::chmod((r / "build").c_str(), 0);
  TTreeCompare t;
  t.ShowFolders = true;
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  t.CutoffDisabled = true;
  // The slash at the end limits a mask to folders, so build.c is still listed. Masks that only
  // leave out keep all other names.
  t.Filters = {"-build/", "-*.tmp/"};
  t.SetBases(l.path(), r.path());
  TScriptedPrompt prompt;
  t.ExpandAll();
  ::chmod((r / "build").c_str(), 0755);
  EXPECT_EQ(Rows(t), (Lines{"src/|src/:0", "  a.c|a.c:0", "build.c|-:3"}));
  // The text behind << is evaluated only if the check fails, and then there is a first message to
  // show.
  EXPECT_EQ(prompt.Asked().size(), 0u) << prompt.Texts()[0];
  const std::string snap = SnapshotBytes(t.RightFolder());
  EXPECT_NE(snap.find("a.c"), std::string::npos);
  // The right side has no build.c, so the word may not occur at all: neither build/ nor src/build/
  // was stored.
  EXPECT_EQ(snap.find("build"), std::string::npos);
  EXPECT_EQ(snap.find("deep"), std::string::npos);
}

TEST(TreeCompare, AFolderThatCannotBeReadIsWarnedAboutNotTakenForEmpty) {
  TempDir l, d;
  l.Write("f", "1");
  // A plain file given as a base: it exists but cannot be listed as a folder, unlike the missing
  // path in the later cases.
  const std::string file = d.Write("file", "x");
  struct Case {
    std::string right;
    bool all;  // Expand All (read ahead) or one pair
    std::string warning;
  } cases[] = {
      {file, false, "Cannot read folder " + file + "\rNot a directory"},
      {file, true, "Cannot read folder " + file + "\rNot a directory"},
      {d / "gone", false, ""},  // a folder that is not there has nothing in it
      {d / "gone", true, ""},
  };
  for (const auto& c : cases) {
    TTreeCompare t;
    t.ShowFolders = true;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
    t.SetBases(l.path(), c.right);
    TScriptedPrompt prompt;
    if (c.all) t.ExpandAll();
    else t.ExpandPair(t.Root.get());
    // The side that could be read is listed whether or not the other failed.
    EXPECT_EQ(Rows(t), Lines{"f|-:3"});
    std::vector<std::string> warnings;
    for (const auto& a : prompt.Asked())
      if (a.kind == MsgKind::Warning) warnings.push_back(a.text);
    // The whole list is compared, so the same warning given twice, once by the read-ahead and once
    // by the walk, would fail.
    EXPECT_EQ(warnings, c.warning.empty() ? Lines{} : Lines{c.warning}) << c.right << " " << c.all;
  }
}

// Bases that overlap: Expand All reads ahead below both and must still end,
// showing the same rows a walk without reading ahead shows.
TEST(TreeCompare, ExpandAllEndsWhenOneBaseLiesInsideTheOther) {
  TempDir d;
  d.Write("s/a/f", "1");
  d.Write("s/backup/a/f", "1");
  d.Write("s/backup/deep/g", "1");
  // Equal times throughout, so that the copies of f below the different bases match.
  for (const char* f : {"s/a/f", "s/backup/a/f", "s/backup/deep/g"}) test::SetMTime(d / f, T0);
  // Reaches the same folder by another path, so the overlap does not show in the text of the two
  // bases.
  ASSERT_EQ(symlink((d / "s/backup").c_str(), (d / "link").c_str()), 0);
  struct Case {
    const char* name;
    std::string left, right;
    Lines rows;
  } cases[] = {
      {"right inside left",
       d / "s",
       d / "s/backup",
       {"a/|a/:0", "  f|f:0", "backup/|-:3", "  a/|-:3", "    f|-:3", "  deep/|-:3", "    g|-:3",
        "-|deep/:4", "  -|g:4"}},
      {"left inside right",
       d / "s/backup",
       d / "s",
       {"a/|a/:0", "  f|f:0", "-|backup/:4", "  -|a/:4", "    -|f:4", "  -|deep/:4", "    -|g:4",
        "deep/|-:3", "  g|-:3"}},
      {"right is a link into left",
       d / "s",
       d / "link",
       {"a/|a/:0", "  f|f:0", "backup/|-:3", "  a/|-:3", "    f|-:3", "  deep/|-:3", "    g|-:3",
        "-|deep/:4", "  -|g:4"}},
      {"the same folder twice",
       d / "s",
       d / "s",
       {"a/|a/:0", "  f|f:0", "backup/|backup/:0", "  a/|a/:0", "    f|f:0", "  deep/|deep/:0",
        "    g|g:0"}},
  };
  // In the first case the left has a/ and backup/ and the right has a/ and deep/: a/ pairs up,
  // backup/ is left only with all it holds, and deep/ is right only. The second case mirrors it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTreeCompare t;
    t.ShowFolders = true;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
    t.SetBases(c.left, c.right);
    TScriptedPrompt prompt;
    test::FinishWithin(std::chrono::seconds(20), std::string("Expand All, ") + c.name,
                       [&] { t.ExpandAll(); });
    EXPECT_EQ(Rows(t), c.rows);
  }
}

TEST(TreeCompare, CancelledExpandAllKeepsWhatItOpened) {
  Tree f;
  TMirrorObserver mirror(f.t);
  TScriptedPrompt prompt;
  // The root is already open, and still counts as the first of the two items before the cancel
  // takes effect.
  f.t.ExpandPair(f.t.Root.get());
  prompt.CancelAfterItems(2);  // the root, then lsub
  f.t.ExpandAll();
  EXPECT_TRUE(FolderChild(f.t.Root.get(), "lsub")->Expanded);
  EXPECT_FALSE(FolderChild(f.t.Root.get(), "sub")->Expanded);
  // Stopping halfway must leave the row numbers exact, since the user goes on working with the
  // partly opened tree.
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
  EXPECT_EQ(prompt.Progress().back(), "hide");
}

TEST(TreeCompare, RefreshReadsMarkedFoldersAndKeepsFolderPairs) {
  Tree f;
  TMirrorObserver mirror(f.t);
  TScriptedPrompt prompt;
  f.t.ExpandAll();
  TFolderCompare* sub = FolderChild(f.t.Root.get(), "sub");
  TFolderCompare* deep = FolderChild(sub, "deep");
  // Changed on disk behind the tree's back: one file added below an open subfolder, one removed
  // from the base.
  f.r.Write("sub/new.txt", "n");
  unlink((f.l / "lonly.txt").c_str());
  f.t.RefreshDisplay();  // nothing marked: nothing read
  EXPECT_EQ(Rows(f.t), kAllRows);
  f.t.MarkForReread();
  f.t.RefreshDisplay();
  Lines want = kAllRows;
  // The higher position goes first; inserting at 8 before this would move lonly.txt to 14.
  want.erase(want.begin() + 13);                   // lonly.txt went
  want.insert(want.begin() + 8, "  -|new.txt:4");  // sorted before x.txt
  EXPECT_EQ(Rows(f.t), want);
  // The same pointers as before the refresh: folder pairs are reused, so what is open below them
  // stays open.
  EXPECT_EQ(FolderChild(f.t.Root.get(), "sub"), sub);  // folder pairs stay
  EXPECT_EQ(FolderChild(sub, "deep"), deep);
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
  const auto& p = prompt.Progress();
  // Two refreshes ran, but the first read nothing and showed no window.
  EXPECT_EQ(std::count(p.begin(), p.end(), "show:Refreshing..."), 1);
}

TEST(TreeCompare, RecheckPairRecomputesAndDropsAHiddenRow) {
  Tree f;
  TMirrorObserver mirror(f.t);
  TScriptedPrompt prompt;
  f.t.ExpandPair(f.t.Root.get());
  f.t.SetDisplayFilter(TDisplayFilter::MismatchedFiles);
  f.t.RefreshDisplay();
  TEntryCompare* b = test::Child(f.t.Root.get(), "b.txt");
  TEntryCompare* c = test::Child(f.t.Root.get(), "c.txt");
  const int cRow = c->DisplayIndex;
  // Gives the left file the right one's time, which makes a mismatch into a match that the chosen
  // filter hides.
  test::SetMTime(f.l / "b.txt", T0 + 100);
  f.t.RecheckPair(b);
  EXPECT_EQ(b->Status, TPairStatus::Match);
  EXPECT_EQ(b->DisplayIndex, -1);
  EXPECT_EQ(c->DisplayIndex, cRow - 1);
  // The notice carries the row the pair has after the recheck, and -1 says that it has none any
  // more.
  EXPECT_EQ(mirror.changed.back(), -1);
  // The right was 100 seconds older and is now 100 seconds newer: the direction turns round, but
  // the pair still differs and keeps its row.
  test::SetMTime(f.r / "c.txt", T0 + 200);
  f.t.RecheckPair(c);
  EXPECT_EQ(c->DisplayIndex, cRow - 1);  // still mismatched, still shown
  EXPECT_EQ(mirror.changed.back(), cRow - 1);
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
}

TEST(TreeCompare, RemovePairTakesItsRowsAndMovesTheRestUp) {
  Tree f;
  TMirrorObserver mirror(f.t);
  TScriptedPrompt prompt;
  f.t.ExpandAll();
  f.t.RemovePair(test::Child(f.t.Root.get(), "b.txt"));
  f.t.RemovePair(FolderChild(f.t.Root.get(), "lsub"));  // with its open rows
  Lines want = kAllRows;
  // Erased from the back, so position 10 still means b.txt; the three rows after that are lsub/,
  // f1 and f2.
  want.erase(want.begin() + 10);
  want.erase(want.begin(), want.begin() + 3);
  EXPECT_EQ(Rows(f.t), want);
  EXPECT_EQ(CheckRows(f.t), "");
  EXPECT_TRUE(mirror.Matches());
}

TEST(TreeCompare, RowBookkeepingForCallersOfInsertAndShift) {
  Tree f;
  TScriptedPrompt prompt;
  f.t.ExpandAll();
  TFolderCompare* sub = FolderChild(f.t.Root.get(), "sub");
  EXPECT_EQ(f.t.LastRow(sub), 8);
  EXPECT_EQ(f.t.LastRow(f.t.Root.get()), 13);
  // Remove the file rows of sub and put them back, keeping its folder rows.
  f.t.RemoveRows(sub, true);
  // Only x.txt goes. y is a file too, but it belongs to deep/, whose rows are left alone.
  EXPECT_EQ(Rows(f.t).size(), kAllRows.size() - 1);
  f.t.InsertRows(sub, true);
  EXPECT_EQ(Rows(f.t), kAllRows);
  EXPECT_EQ(CheckRows(f.t), "");
  // ShiftRows moves the numbers of everything after a child, up the tree.
  f.t.ShiftRows(sub, 1, 5);
  // deep/ is child 0 of sub and keeps row 6, while x.txt, child 1, moves from 8 to 13 and a.txt,
  // further up the tree, from 9 to 14. The numbers no longer fit the rows after this, so it comes
  // last.
  EXPECT_EQ(test::Child(sub, "x.txt")->DisplayIndex, 13);
  EXPECT_EQ(test::Child(f.t.Root.get(), "a.txt")->DisplayIndex, 14);
  EXPECT_EQ(FolderChild(sub, "deep")->DisplayIndex, 6);
}

TEST(TreeCompare, SetBasesDropsEveryRow) {
  Tree f;
  TMirrorObserver mirror(f.t);
  f.t.ExpandPair(f.t.Root.get());
  // The sides are exchanged, so rows left over from the old bases would be plainly wrong.
  f.t.SetBases(f.r.path(), f.l.path());
  EXPECT_EQ(f.t.Display.Count(), 0);
  EXPECT_TRUE(f.t.Root->Children.empty());
  EXPECT_EQ(f.t.LeftBase(), f.r.path());
  EXPECT_TRUE(mirror.Matches());
  f.t.ExpandPair(f.t.Root.get());
  // The folder that was left only is now right only, which shows that the rows were made anew from
  // the new bases.
  EXPECT_EQ(Rows(f.t)[0], "-|lsub/:4");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A pair read again (after an external application, a save) is judged with
// the same time-zone hours the listing gave it.
TEST(TreeCompare, RecheckKeepsTheTimeZoneAdjustment) {
  for (int hours : {1, -1}) {
    SCOPED_TRACE(hours);
    TempDir l, r;
    l.Write("f.txt", "1");
    r.Write("f.txt", "1");
    test::SetMTime(l / "f.txt", T0);
    // Offset against the adjustment: with 1 hour the file is 3600 seconds early and the listing
    // adds them back, with -1 it is the other way round. Either way the right side ends at T0 and
    // matches.
    test::SetMTime(r / "f.txt", T0 - 3600 * hours);
    TTreeCompare t;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
    t.RightTimeZone = hours;
    t.SetBases(l.path(), r.path());
    t.ExpandPair(t.Root.get());
    ASSERT_EQ(Rows(t), Lines{"f.txt|f.txt:0"});
    TEntryCompare* pair = t.Display.Row(0);
    // This is the adjusted time. A reread that took the plain time from disk would be off by 3600
    // seconds and turn the match into a mismatch.
    const int64_t before = pair->Right->Time;
    t.RecheckPair(pair);
    EXPECT_EQ(pair->Right->Time, before);
    EXPECT_EQ(Rows(t), Lines{"f.txt|f.txt:0"});
  }
}

}  // namespace
}  // namespace qv
