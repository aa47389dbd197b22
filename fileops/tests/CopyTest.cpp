#include <fcntl.h>
#include <unistd.h>

#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/EntryCompare.h"
#include "folders/core/FoldMech.h"
#include "platform/Fd.h"
#include "platform/FileTime.h"
#include "shell/core/Switches.h"
#include "shell/testsupport/FullFileSystem.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class CopyTest : public FileOpsTest {};

// Both refusals come as a single OK warning before any progress is shown, and a.txt does not reach
// the right folder.
TEST_F(CopyTest, RefusesWithoutSomethingToCopy) {
  File(L("a.txt"), "a");
  File(R("b.txt"), "b");
  struct Case {
    const char* name;
    bool sameBase;
    const char* selectName;
    const char* warning;
  } cases[] = {
      {"same base folder", true, "a.txt", "Can't copy to same folder"},
      {"only rows without a source", false, "b.txt", "No files selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A prompt made inside the loop takes this round's questions in place of the fixture's, so its
    // count starts at zero.
    TScriptedPrompt p;
    if (c.sameBase) right_ = left_;
    Load();
    TRowSelection sel{RowOf(c.selectName)};
    // In the second case b.txt exists only on the right, so a copy from the left finds nothing to
    // read although a row is selected.
    EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
    ASSERT_EQ(p.Asked().size(), 1u);
    EXPECT_EQ(p.Asked()[0].kind, MsgKind::Warning);
    EXPECT_EQ(p.Asked()[0].text, c.warning);
    EXPECT_EQ(p.Asked()[0].buttons, MsgButtons::OK);
    EXPECT_TRUE(p.Progress().empty());
    // Without this the second case and the check after the loop would look into the left folder,
    // where a.txt does exist.
    right_ = dir_ / "R";
  }
  EXPECT_FALSE(PathExists(R("a.txt")));
}

TEST_F(CopyTest, ConfirmationCountsItemsAndCancelCopiesNothing) {
  ConfirmCopy = true;
  File(L("a.txt"), "a");
  File(L("b.txt"), "b");
  File(R("c.txt"), "c");
  Load();
  // c.txt has no left file, so three selected rows make the two items counted in the question.
  TRowSelection sel{0, 1, 2};
  // The first call takes Cancel and the second OK, so one selection serves both runs.
  prompt.Then(Answer::Cancel).Then(Answer::OK);
  EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
  EXPECT_FALSE(PathExists(R("a.txt")));
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Asked()[0].text, "Copy 2 items(s)\r\rfrom " + L() + "\rto " + R());
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Confirmation);
  EXPECT_EQ(prompt.Asked()[0].buttons, MsgButtons::OKCancel);
  EXPECT_EQ(ReadFileBytes(R("b.txt")), "b");
  EXPECT_EQ(prompt.Progress().front(), "show:Copying...");
  EXPECT_EQ(prompt.Progress().back(), "hide");
  EXPECT_THAT(Rows(), ElementsAre("a.txt|a.txt:0", "b.txt|b.txt:0", "-|c.txt:4"));
  // Rows stay selected after the copy.
  EXPECT_EQ(sel.Rows(), (std::vector<int>{0, 1, 2}));
}

TEST_F(CopyTest, MissingTargetFoldersAreCreatedOnRequestAndAllStopsAsking) {
  File(L("one/a.txt"), "a");
  File(L("two/deep/b.txt"), "b");
  File(L("three/c.txt"), "c");
  Load();
  tree.ExpandPair(FolderPairAt(RowOf("one")));
  tree.ExpandPair(FolderPairAt(RowOf("two")));
  tree.ExpandPair(FolderPairAt(RowOf("deep")));
  tree.ExpandPair(FolderPairAt(RowOf("three")));
  TRowSelection sel{RowOf("a.txt"), RowOf("b.txt"), RowOf("c.txt")};
  prompt.Then(Answer::No).Then(Answer::All);
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), ElementsAre("Message:Create folder?\r" + R("one/"),
                                   "Message:Create folder?\r" + R("three/")));
  EXPECT_EQ(prompt.Asked()[0].buttons, MsgButtons::YesNoCancelAll);
  EXPECT_FALSE(PathExists(R("one")));
  EXPECT_EQ(ReadFileBytes(R("two/deep/b.txt")), "b");
  EXPECT_EQ(ReadFileBytes(R("three/c.txt")), "c");
  EXPECT_EQ(tree.Display.Row(RowOf("b.txt"))->Status, TPairStatus::Match);
  EXPECT_EQ(tree.Display.Row(RowOf("one"))->Right, nullptr);
  // The created folders and copies belong to the tree now.
  ASSERT_NE(tree.Display.Row(RowOf("deep"))->Right, nullptr);
  EXPECT_EQ(FullPath(tree.Display.Row(RowOf("deep"))->Right), R("two/deep"));
}

TEST_F(CopyTest, OlderSourcesAskAndNoToAllSkipsTheRestSilently) {
  // a and b have sources of time 1000 against targets of 2000, so they need the question; c has
  // 3000 against 2000 and needs none.
  File(L("a.txt"), "old a", 1000);
  File(R("a.txt"), "new a", 2000);
  File(L("b.txt"), "old b", 1000);
  File(R("b.txt"), "new b", 2000);
  File(L("c.txt"), "newer c", 3000);
  File(R("c.txt"), "c", 2000);
  Load();
  TRowSelection sel{0, 1, 2};
  // One answer covers a and b, yet c is still copied: No to All declines only the older sources
  // and does not end the operation.
  prompt.Then(Answer::NoToAll);
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].dialog, "CopyWarning");
  // The dialog's detail is target, target date, source and source date, in that order.
  EXPECT_EQ(prompt.Asked()[0].detail,
            R("a.txt") + "|" + FormatFileTime(tree.Display.Row(0)->Right->Time) + "|" + L("a.txt") +
                "|" + FormatFileTime(tree.Display.Row(0)->Left->Time));
  EXPECT_EQ(ReadFileBytes(R("a.txt")), "new a");
  EXPECT_EQ(ReadFileBytes(R("b.txt")), "new b");
  EXPECT_EQ(ReadFileBytes(R("c.txt")), "newer c");
  EXPECT_THAT(Rows(), ElementsAre("a.txt|a.txt:2", "b.txt|b.txt:2", "c.txt|c.txt:0"));
}

TEST_F(CopyTest, CopyWarningAnswers) {
  struct Case {
    Answer first;
    // Only Cancel makes CopySelection return false; a plain No skips the file and still counts as
    // a finished run.
    bool stopped;
    const char* a;
    const char* b;
    size_t asked;
  } cases[] = {
      {Answer::Yes, false, "old a", "new b", 2},  // asks again for b, answered No
      {Answer::All, false, "old a", "old b", 1},  // Yes to All: b without asking
      {Answer::No, false, "new a", "new b", 2},
      {Answer::Cancel, true, "new a", "new b", 1},  // stops before b
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AnswerName(c.first));
    // All four files are written anew in each round, since a Yes or All before it has replaced
    // targets.
    File(L("a.txt"), "old a", 1000);
    File(R("a.txt"), "new a", 2000);
    File(L("b.txt"), "old b", 1000);
    File(R("b.txt"), "new b", 2000);
    TScriptedPrompt p;
    // The second answer is used only where b is asked about. With Yes first, a becomes "old a", b
    // is asked and declined, and the count is 2.
    p.Then(c.first).Then(Answer::No);
    Load();
    TRowSelection sel{0, 1};
    EXPECT_EQ(CopySelection(tree, sel, TSide::Left), !c.stopped);
    EXPECT_EQ(p.Asked().size(), c.asked);
    EXPECT_EQ(ReadFileBytes(R("a.txt")), c.a);
    EXPECT_EQ(ReadFileBytes(R("b.txt")), c.b);
  }
}

TEST_F(CopyTest, BackupKeepsThePreviousTarget) {
  MakeBackups = true;
  File(L("a.txt"), "new", 2000);
  File(R("a.txt"), "previous", 1000);
  // The backup name is already taken, so the copy has to replace the older backup with "previous"
  // and do so without asking.
  File(R("a.~tx"), "older backup", 500);
  Load();
  TRowSelection sel{0};
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_EQ(ReadFileBytes(R("a.txt")), "new");
  EXPECT_EQ(ReadFileBytes(R("a.~tx")), "previous");
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(CopyTest, ReadOnlyTargetIsAskedAboutAndReadOnlySourceMarksItsCopy) {
  File(L("a.txt"), "new a", 2000);
  File(R("a.txt"), "old a", 1000);
  File(L("b.txt"), "new b", 2000);
  File(R("b.txt"), "old b", 1000);
  // The flag is set after the contents are written. Both targets are older than their sources, so
  // the read-only question is the only one that can come up.
  SetReadOnly(R("a.txt"), true);
  SetReadOnly(R("b.txt"), true);
  File(L("c.txt"), "c", 2000);
  SetReadOnly(L("c.txt"), true);
  Load();
  TRowSelection sel{0, 1, 2};
  // No is for a and Yes for b; c has no target yet and raises no question.
  prompt.Then(Answer::No).Then(Answer::Yes);
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(),
              ElementsAre("Message:Target file is ReadOnly\r" + R("a.txt") + "\r\rCopy anyway?",
                          "Message:Target file is ReadOnly\r" + R("b.txt") + "\r\rCopy anyway?"));
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Warning);
  EXPECT_EQ(prompt.Asked()[0].buttons, MsgButtons::YesNoCancelAll);
  EXPECT_EQ(ReadFileBytes(R("a.txt")), "old a");
  EXPECT_TRUE(IsReadOnly(R("a.txt")));  // answered No: not made writable
  EXPECT_EQ(ReadFileBytes(R("b.txt")), "new b");
  EXPECT_EQ(ReadFileBytes(R("c.txt")), "c");
  EXPECT_TRUE(IsReadOnly(R("c.txt")));
  // The tree's new right entry must carry the attribute too, not just the file on disk.
  EXPECT_EQ(tree.Display.Row(2)->Right->Attributes & 0x01, 0x01u);
}

TEST_F(CopyTest, CopiedRowThatIsNoLongerShownLeavesWithoutSkippingTheNext) {
  File(L("a.txt"), "new a", 2000);
  File(R("a.txt"), "a", 1000);
  File(L("b.txt"), "new b", 2000);
  File(R("b.txt"), "b", 1000);
  File(L("c.txt"), "c", 1000);
  File(R("c.txt"), "c2", 2000);
  Load(4);  // mismatches only
  ASSERT_THAT(Rows(), ElementsAre("a.txt|a.txt:2", "b.txt|b.txt:2", "c.txt|c.txt:2"));
  // Once a is copied it matches and leaves this view, so b moves from row 1 to row 0. A loop that
  // simply went on to row 1 would pass over b.
  TRowSelection sel{0, 1, 2};
  sel.Focus = 2;
  prompt.Then(Answer::No);  // c's source is older
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_EQ(ReadFileBytes(R("b.txt")), "new b");
  EXPECT_THAT(Rows(), ElementsAre("c.txt|c.txt:2"));
  // c began as row 2 and is row 0 after two rows have left; the selection and the focus must
  // follow it.
  EXPECT_EQ(sel.Rows(), std::vector<int>{0});
  EXPECT_EQ(sel.Focus, 0);
}

TEST_F(CopyTest, ClosedFolderCopiesAllItsFilesWhateverTheFilters) {
  File(L("sub/a.txt"), "a");
  File(L("sub/x.dat"), "x");
  File(L("sub/.hidden"), "h");
  File(L("sub/inner/b.txt"), "b");
  File(L("top.dat"), "t");
  tree.Filters = {"*.txt"};
  Load();
  // Shows that the filter works on rows, so x.dat arriving below means that the folder copy
  // disregards it.
  ASSERT_EQ(RowOf("top.dat"), -1);
  TRowSelection sel{RowOf("sub")};
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_EQ(ReadFileBytes(R("sub/a.txt")), "a");
  EXPECT_EQ(ReadFileBytes(R("sub/x.dat")), "x");
  EXPECT_EQ(ReadFileBytes(R("sub/inner/b.txt")), "b");
  EXPECT_FALSE(PathExists(R("sub/.hidden")));  // hidden files are not shown
  // The folder is still closed after the copy, so it is the only row, now with both sides and
  // equal.
  EXPECT_THAT(Rows(), ElementsAre("sub|sub:0"));
  // Progress names a file by its path below the base folder, also two levels down.
  EXPECT_THAT(prompt.Progress(), testing::Contains("item:sub/inner/b.txt"));
}

TEST_F(CopyTest, FolderCopyMakesReadOnlyTargetsWritableAndAsksForOlderSources) {
  File(L("sub/a.txt"), "new a", 2000);
  File(R("sub/a.txt"), "old a", 1000);
  SetReadOnly(R("sub/a.txt"), true);
  File(L("sub/b.txt"), "old b", 1000);
  File(R("sub/b.txt"), "new b", 2000);
  Load();
  TRowSelection sel{RowOf("sub")};
  // This No is for b.txt, whose source is older. The read-only a.txt is replaced without the
  // question that a row of its own would raise.
  prompt.Then(Answer::No);
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), ElementsAre("CopyWarning:Are you sure you want to replace:"));
  EXPECT_EQ(ReadFileBytes(R("sub/a.txt")), "new a");
  EXPECT_EQ(ReadFileBytes(R("sub/b.txt")), "new b");
}

// With a side's time-zone hours, whether the target is newer is judged by
// the adjusted times however the file is copied: as its own row, inside a
// closed folder, or as a target that appeared on disk after the listing.
TEST_F(CopyTest, TimeZoneHoursDecideTheQuestionWhateverKindOfCopy) {
  enum How { kRow, kClosedFolder, kAppeared };
  struct Case {
    const char* name;
    How how;
    int rightHours;
    int64_t rightSeconds;  // the source's time is 10000
    bool asks;
  } cases[] = {
      // +1 hour makes 9000 into 12600: newer than the source.
      {"row, newer by its hours", kRow, 1, 9000, true},
      {"closed folder, newer by its hours", kClosedFolder, 1, 9000, true},
      {"appeared, newer by its hours", kAppeared, 1, 9000, true},
      // -1 hour makes 11000 into 7400: older, replaced without a question.
      {"row, older by its hours", kRow, -1, 11000, false},
      {"closed folder, older by its hours", kClosedFolder, -1, 11000, false},
      {"appeared, older by its hours", kAppeared, -1, 11000, false},
  };
  // Gives the time as the question should show it: seconds turned into a local file time, then the
  // side's hours added in file time units.
  auto localTime = [](int64_t seconds, int hours) {
    const struct timespec ts { seconds, 0 };
    return platform::UtcToLocalFileTime(platform::FileTimeFromTimespec(ts)) +
           hours * platform::kFileTimeUnitsPerHour;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File(L("sub/a.txt"), "source", 10000);
    ::unlink(R("sub/a.txt").c_str());
    ::mkdir(R("sub").c_str(), 0777);
    // The right "sub" itself exists in all cases, so no question about creating a folder mixes in.
    // Only the file is held back for kAppeared.
    if (c.how != kAppeared) File(R("sub/a.txt"), "target", c.rightSeconds);
    tree.RightTimeZone = c.rightHours;
    TScriptedPrompt p;
    // No makes the outcome visible on disk: where the question comes the target stays, and where
    // it does not come the source replaces it.
    p.Then(Answer::No);
    Load();
    if (c.how != kClosedFolder) tree.ExpandPair(FolderPairAt(RowOf("sub")));
    // Written after Load, so the row has no right entry and the copy can learn of this target only
    // from the disk.
    if (c.how == kAppeared) File(R("sub/a.txt"), "target", c.rightSeconds);
    TRowSelection sel{RowOf(c.how == kClosedFolder ? "sub" : "a.txt")};
    EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
    std::vector<std::string> expected;
    // Only the right side has hours set, so the target's date is shifted and the source's is shown
    // with 0 hours.
    if (c.asks)
      expected.push_back(R("sub/a.txt") + "|" + FormatFileTime(localTime(c.rightSeconds, c.rightHours)) +
                         "|" + L("sub/a.txt") + "|" + FormatFileTime(localTime(10000, 0)));
    std::vector<std::string> asked;
    for (const auto& r : p.Asked()) asked.push_back(r.dialog + ":" + r.detail);
    for (auto& a : expected) a = "CopyWarning:" + a;
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(ReadFileBytes(R("sub/a.txt")), c.asks ? "target" : "source");
  }
}

TEST_F(CopyTest, CancelStopsAtTheNextRow) {
  File(L("a.txt"), "a");
  File(L("b.txt"), "b");
  Load();
  TRowSelection sel{0, 1};
  // The request is raised only once a.txt is in place, so it falls between the two rows.
  prompt.onProcessMessages = [&] {
    if (PathExists(R("a.txt"))) CancelRequested = true;
  };
  // Stopping through CancelRequested still returns true, unlike the answer Cancel in the copy
  // warning.
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_TRUE(PathExists(R("a.txt")));
  EXPECT_FALSE(PathExists(R("b.txt")));
}

// ---- faults: nothing the user had is lost

TEST_F(CopyTest, DiskFullKeepsTheTargetAndItsBackupAndStops) {
  // Twice the limit of 100,000 bytes set below, so the write breaks off partway through the file.
  const std::string big(200'000, 'n');
  for (bool backups : {false, true}) {
    SCOPED_TRACE(backups ? "with backups" : "without backups");
    MakeBackups = backups;
    File(L("a.txt"), big, 2000);
    File(R("a.txt"), "previous", 1000);
    ::unlink(R("a.~tx").c_str());
    File(L("b.txt"), "b", 2000);
    TScriptedPrompt p;
    Load();
    // b.txt would fit under the limit, so its absence afterwards shows that the operation stopped
    // and not that b failed as well.
    TRowSelection sel{0, 1};
    {
      // The inner block ends the limit before the checks, and before the next round writes its
      // 200,000 byte source.
      RlimitFsize limit(100'000);
      EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
    }
    ASSERT_EQ(p.Asked().size(), 1u);
    EXPECT_EQ(p.Asked()[0].kind, MsgKind::Error);
    EXPECT_THAT(p.Asked()[0].text, StartsWith("Could not copy " + L("a.txt") + "\r to " + R("a.txt") +
                                              "\r\rError Code = "));
    // The target's name always holds the old file, the backup as well.
    EXPECT_EQ(ReadFileBytes(R("a.txt")), "previous");
    if (backups) {
      // With backups the old contents exist twice after the failure: under the backup name and
      // still under the target's own name.
      EXPECT_EQ(ReadFileBytes(R("a.~tx")), "previous");
    }
    EXPECT_FALSE(PathExists(R("b.txt")));  // the operation stopped
    EXPECT_THAT(Rows(), ElementsAre("a.txt|a.txt:2", "b.txt|-:3"));
    // No temporary file is left behind.
    EXPECT_EQ(NamesIn(R()), (backups ? std::vector<std::string>{"a.txt", "a.~tx"}
                                     : std::vector<std::string>{"a.txt"}));
  }
}

// The same on a file system that is really full, for a row and inside a
// folder copy, with and without backups.
TEST_F(CopyTest, FullFileSystemKeepsEveryTarget) {
  TSmallFileSystem fs;
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  right_ = fs.path();
  const std::string big(128 * 1024, 'n');
  for (bool backups : {false, true}) {
    for (bool asFolder : {false, true}) {
      SCOPED_TRACE(std::string(backups ? "with backups" : "without backups") +
                   (asFolder ? ", folder copy" : ", row"));
      MakeBackups = backups;
      const std::string rel = asFolder ? "sub/a.txt" : "a.txt";
      // The source lies on the ordinary file system; only the right side is the small one that
      // fills up.
      File(L(rel), big, 2000);
      File(R(rel), "previous", 1000);
      // Has to come after the old target is written, which needs space itself.
      fs.Fill();
      TScriptedPrompt p;
      Load();
      TRowSelection sel{RowOf(asFolder ? "sub" : "a.txt")};
      EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
      ASSERT_EQ(p.Asked().size(), 1u);
      // A full file system must be reported with code 112 for a row and inside a folder alike; the
      // test with the size limit leaves the code open.
      EXPECT_THAT(p.Asked()[0].text,
                  StartsWith("Could not copy " + L(rel) + "\r to " + R(rel) + "\r\rError Code = 112"));
      EXPECT_EQ(ReadFileBytes(R(rel)), "previous");
      const std::string folder = asFolder ? R("sub") : R();
      if (backups) {
        EXPECT_EQ(ReadFileBytes(folder + "/a.~tx"), "previous");
      }
      std::vector<std::string> names;  // no temporary file left
      // With .filler and sub left out, just the target and its backup may remain; another name
      // would be a leftover of the broken copy.
      for (const auto& n : NamesIn(folder))
        if (n != ".filler" && n != "sub") names.push_back(n);
      EXPECT_EQ(names, (backups ? std::vector<std::string>{"a.txt", "a.~tx"}
                                : std::vector<std::string>{"a.txt"}));
      // Space is freed and the target and backup are removed, so the next round can write its old
      // target and starts without a backup.
      fs.Unfill();
      RemoveTree(R(asFolder ? "sub" : "a.txt"));
      ::unlink(R("a.~tx").c_str());
    }
  }
}

TEST_F(CopyTest, SourceThatVanishedStopsAndKeepsTheStatus) {
  File(L("a.txt"), "a", 2000);
  File(R("a.txt"), "old", 1000);
  Load();
  ::unlink(L("a.txt").c_str());
  TRowSelection sel{0};
  // The tree still lists the source, so the failure shows only when the copy tries to read it.
  EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), ElementsAre(StartsWith("Message:Could not copy " + L("a.txt"))));
  EXPECT_EQ(ReadFileBytes(R("a.txt")), "old");
  EXPECT_THAT(Rows(), ElementsAre("a.txt|a.txt:2"));
}

TEST_F(CopyTest, TargetFolderThatCannotBeCreated) {
  // A file stands where a folder above the target should be.
  File(L("sub/deep/a.txt"), "a");
  File(R("sub"), "a file");
  Load();
  tree.ExpandPair(FolderPairAt(RowOf("sub")));
  tree.ExpandPair(FolderPairAt(RowOf("deep")));
  TRowSelection sel{RowOf("a.txt")};
  prompt.Then(Answer::Yes);
  // The result is not checked; what counts is that the Yes is followed by the error message and
  // that the file in the way is untouched.
  CopySelection(tree, sel, TSide::Left);
  EXPECT_THAT(Asked(), ElementsAre("Message:Create folder?\r" + R("sub/deep/"),
                                   StartsWith("Message:Error creating folder\rCode = ")));
  EXPECT_EQ(ReadFileBytes(R("sub")), "a file");
}

TEST_F(CopyTest, ClosedFolderOverAFileStopsAndStaysOneSided) {
  File(L("sub/a.txt"), "a");
  File(R("sub"), "a file");
  Load();
  TRowSelection sel{RowOf("sub")};
  EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), ElementsAre(StartsWith("Message:Error creating folder\rCode = ")));
  EXPECT_EQ(ReadFileBytes(R("sub")), "a file");
  EXPECT_THAT(Rows(), ElementsAre("sub|-:3", "-|sub:4"));
}

TEST_F(CopyTest, TargetFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  File(L("a.txt"), "a");
  Load();
  ::chmod(R().c_str(), 0555);
  TRowSelection sel{0};
  // A folder without write permission accepts no new names. The permission is given back right
  // after the call, so a failing check cannot leave the folder locked.
  EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
  ::chmod(R().c_str(), 0755);
  EXPECT_THAT(Asked(), ElementsAre(StartsWith("Message:Could not copy ")));
  EXPECT_FALSE(PathExists(R("a.txt")));
}

TEST_F(CopyTest, TargetHeldOpenForReadingIsReplacedWhileTheReaderKeepsItsCopy) {
  File(L("a.txt"), "new contents", 2000);
  File(R("a.txt"), "old contents", 1000);
  // Opened before the copy, so the descriptor is tied to the old file and not to whatever later
  // bears its name.
  platform::TFd reader(::open(R("a.txt").c_str(), O_RDONLY));
  platform::TFd sourceReader(::open(L("a.txt").c_str(), O_RDONLY));
  ASSERT_GE(reader.get(), 0);
  Load();
  TRowSelection sel{0};
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  char buf[32] = {};
  // Old and new contents are both 12 bytes long, so the length alone proves nothing and the text
  // is compared too. An overwrite in place would give the reader the new text.
  ASSERT_EQ(::read(reader.get(), buf, sizeof buf), 12);
  EXPECT_EQ(std::string(buf, 12), "old contents");
  reader.reset();
  sourceReader.reset();
  EXPECT_EQ(ReadFileBytes(R("a.txt")), "new contents");
  EXPECT_THAT(Rows(), ElementsAre("a.txt|a.txt:0"));
}

TEST_F(CopyTest, RightToLeft) {
  File(R("sub/a.txt"), "a");
  Load();
  tree.ExpandPair(FolderPairAt(RowOf("sub")));
  TRowSelection sel{RowOf("a.txt")};
  // The left "sub" does not exist yet, so this answers the question about creating it.
  prompt.Then(Answer::Yes);
  // The side passed is the one copied from.
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Right));
  EXPECT_EQ(ReadFileBytes(L("sub/a.txt")), "a");
  EXPECT_THAT(Rows(), ElementsAre("sub|sub:0", "a.txt|a.txt:0"));
}

// ---- names that differ only in letter case

TEST_F(CopyTest, PartnerWhoseNameDiffersInCaseIsTheOneReplaced) {
  File(L("Readme.TXT"), "new readme", 2000);
  File(R("readme.txt"), "old readme", 1000);
  File(L("Docs/a.txt"), "new a", 2000);
  File(R("docs/a.txt"), "old a", 1000);
  Load();
  // Names that differ only in case form one row, and each side keeps its own spelling.
  ASSERT_THAT(Rows(), ElementsAre("Docs|docs:0", "Readme.TXT|readme.txt:2"));
  tree.ExpandPair(FolderPairAt(RowOf("Docs")));
  TRowSelection sel{RowOf("Readme.TXT"), RowOf("a.txt")};
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), ElementsAre());
  EXPECT_EQ(ReadFileBytes(R("readme.txt")), "new readme");
  EXPECT_EQ(ReadFileBytes(R("docs/a.txt")), "new a");
  // Where case matters to the file system, a copy under the left spelling would leave a second
  // file beside the old readme.txt.
  EXPECT_FALSE(PathExists(R("Readme.TXT")));
  EXPECT_FALSE(PathExists(R("Docs")));
  EXPECT_THAT(Rows(), ElementsAre("Docs|docs:0", "a.txt|a.txt:0", "Readme.TXT|readme.txt:0"));
}

TEST_F(CopyTest, ReadOnlyFileBehindATargetLinkKeepsItsPermissionsAndContents) {
  const std::string outside = dir_.MakeDir("outside") + "/kept.txt";
  for (bool asFolder : {false, true}) {
    SCOPED_TRACE(asFolder ? "inside a folder copy" : "as a row");
    const std::string rel = asFolder ? "sub/a.txt" : "a.txt";
    File(outside, "outside", 1000);
    SetReadOnly(outside, true);
    File(L(rel), "new a", 2000);
    if (asFolder) ::mkdir(R("sub").c_str(), 0777);
    // The target is a link to the read-only file, so writing or changing permissions through it
    // would reach outside the right folder.
    ASSERT_EQ(::symlink(outside.c_str(), R(rel).c_str()), 0);
    Load();
    TRowSelection sel{RowOf(asFolder ? "sub" : "a.txt")};
    TScriptedPrompt p;
    p.Then(Answer::Yes);  // the read-only question of a row
    EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
    EXPECT_EQ(ReadFileBytes(R(rel)), "new a");
    // The target's name now gives "new a" while the file behind the link keeps its bytes: the link
    // was replaced, not followed.
    EXPECT_EQ(ReadFileBytes(outside), "outside");
    EXPECT_TRUE(IsReadOnly(outside));
    // The next round writes this file again, so it has to be writable.
    SetReadOnly(outside, false);
    ::unlink(R(rel).c_str());
    ::unlink(L(rel).c_str());
  }
}

TEST_F(CopyTest, TargetThatIsItsOwnBackupNameIsBackedUpUnderItsWholeName) {
  MakeBackups = true;
  File(L("x.~~~"), "new", 2000);
  File(R("x.~~~"), "previous", 1000);
  ASSERT_EQ(BackupName(R("x.~~~")), R("x.~~~"));
  Load();
  TRowSelection sel{0};
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), IsEmpty());
  EXPECT_EQ(ReadFileBytes(R("x.~~~")), "new");
  EXPECT_EQ(ReadFileBytes(R("x.~~~~")), "previous");
}

TEST_F(CopyTest, AnotherSpellingOfTheSameFolderIsRefused) {
  MakeBackups = true;
  File(L("a.txt"), "a");
  ASSERT_EQ(::symlink(left_.c_str(), (dir_ / "link").c_str()), 0);
  // A trailing slash and a link both spell the left folder differently, so comparing the two paths
  // as text would not catch them.
  for (const std::string& same : {left_ + "/", dir_ / "link"}) {
    SCOPED_TRACE(same);
    TScriptedPrompt p;
    right_ = same;
    Load();
    TRowSelection sel{0};
    EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
    EXPECT_EQ(p.Texts(), std::vector<std::string>{"Can't copy to same folder"});
    EXPECT_EQ(ReadFileBytes(L("a.txt")), "a");
    // Backups are on, so a backup file here would show that the copy had begun before it was
    // refused.
    EXPECT_FALSE(PathExists(L("a.~tx")));
  }
}

TEST_F(CopyTest, FolderCopiedIntoItselfStopsAtTheCopy) {
  // The right base lies inside the left one, so the left "b" is copied into
  // a new folder inside itself.
  File(L("b/f.txt"), "f");
  right_ = L("b");
  Load();
  TRowSelection sel{RowOf("b")};
  // The right base is L/b, so the partner of the left "b" would be L/b/b, which does not exist
  // before the copy.
  ASSERT_EQ(tree.Display.Row(sel.Rows()[0])->Right, nullptr);
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), ElementsAre());
  EXPECT_EQ(ReadFileBytes(L("b/b/f.txt")), "f");
  // The copy creates b/b inside the folder it is reading. Descending into that new folder would
  // make b/b/b, and so on without end.
  EXPECT_FALSE(PathExists(L("b/b/b")));
}

}  // namespace
}  // namespace qv::test
