/*
 * Runs DeleteSelection and RenameWithDialog on real temporary files and then checks the questions
 * asked, the entries left on disk and the rows left in the tree. Apart from the first test, which
 * only exercises the counting and wording of the confirmation, each test creates its files, calls
 * Load so that rows exist, queues the answers in the order the questions will come, and runs the
 * operation last. Numbers in a TRowSelection are display rows at that moment, so they depend on
 * the sorted names. In the row strings used here, status 3 is a left-only entry, 4 a right-only
 * one and 0 a pair present on both sides.
 */
#include <unistd.h>

#include "fileops/tests/FileOpsFixture.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(DeleteConfirmState, PreChecksTheOnlySideAndCountsTheChosenItems) {
  struct Case {
    int left, right;
    bool checkLeft, checkRight;
    const char* prompt;
  } cases[] = {
      {2, 0, true, false, "Are you sure you want to delete these 2 items?"},
      {0, 3, false, true, "Are you sure you want to delete these 3 items?"},
      {2, 3, false, false, "Select side to delete items from"},
  };
  for (const Case& c : cases) {
    TDeleteConfirmState s(c.left, c.right);
    EXPECT_EQ(s.DeleteLeft, c.checkLeft);
    EXPECT_EQ(s.DeleteRight, c.checkRight);
    EXPECT_EQ(s.PromptText(), c.prompt);
    // Yes needs at least one chosen side. With 2 and 3 items nothing is pre-checked, so it stays
    // disabled and the prompt asks for a side.
    EXPECT_EQ(s.YesEnabled(), c.checkLeft || c.checkRight);
  }
  TDeleteConfirmState both(2, 3);
  // Choosing both sides adds the counts, 2 + 3 = 5, while the left label keeps its own 2.
  both.DeleteLeft = both.DeleteRight = true;
  EXPECT_EQ(both.PromptText(), "Are you sure you want to delete these 5 items?");
  EXPECT_EQ(both.LeftItemsText(), "2 item(s)");
}

class DeleteTest : public FileOpsTest {};

TEST_F(DeleteTest, ChosenSidesGoAndRowsWithNothingLeftLeave) {
  File(L("a.txt"), "a");
  File(R("a.txt"), "a");
  File(L("b.txt"), "b");
  File(R("b.txt"), "b");
  File(L("c.txt"), "c");
  File(R("d.txt"), "d");
  Load();
  TRowSelection sel{0, 1, 2};
  // Both sides have items, so no box is pre-checked and the scripted answer has to name the side
  // itself.
  prompt.Then(Answer::Yes, "L");
  DeleteSelection(tree, sel);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].dialog, "DeleteConfirm");
  // Rows 0 to 2 are a, b and c. All three have a left file but only a and b a right one, hence 3
  // and 2; d.txt is row 3 and not selected.
  EXPECT_EQ(prompt.Asked()[0].detail, "left=3 right=2 checked=");
  EXPECT_THAT(Rows(), ElementsAre("-|a.txt:4", "-|b.txt:4", "-|d.txt:4"));
  EXPECT_FALSE(PathExists(L("a.txt")));
  EXPECT_TRUE(PathExists(R("a.txt")));
  EXPECT_FALSE(PathExists(L("c.txt")));
  EXPECT_TRUE(sel.Rows().empty());

  // Both sides: the rows go and every selected row is still reached.
  TRowSelection all{0, 1, 2};
  // All the rows are right-only by now, so each delete also removes a row and moves the later ones
  // up. Walking the old numbers 0, 1, 2 upwards would take a.txt, then d.txt, and skip b.txt.
  prompt.Then(Answer::Yes, "LR");
  DeleteSelection(tree, all);
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(PathExists(R("b.txt")));
  EXPECT_FALSE(PathExists(R("d.txt")));
  EXPECT_EQ(prompt.Progress().front(), "show:Deleting...");
}

TEST_F(DeleteTest, OnlyOneSideSelectedIsPreCheckedAndNoEndsIt) {
  File(L("a.txt"), "a");
  Load();
  TRowSelection sel{0};
  prompt.Then(Answer::No);
  DeleteSelection(tree, sel);
  EXPECT_EQ(prompt.Asked()[0].detail, "left=1 right=0 checked=L");
  EXPECT_TRUE(PathExists(L("a.txt")));
  // The progress window may appear only after the confirmation was answered with Yes.
  EXPECT_TRUE(prompt.Progress().empty());
}

TEST_F(DeleteTest, SameBaseFolderDeletesTheLeftSideOnly) {
  ASSERT_EQ(::symlink(left_.c_str(), (dir_ / "link").c_str()), 0);
  const std::string original = right_;
  // Three spellings of one folder: the same path, a trailing slash and a symbolic link. Comparing
  // the base strings alone would miss the last two.
  for (const std::string& same : {left_, left_ + "/", dir_ / "link"}) {
    SCOPED_TRACE(same);
    TScriptedPrompt p;
    // The previous round deleted this file, so each round writes it again before loading.
    File(L("a.txt"), "a");
    right_ = same;
    Load();
    TRowSelection sel{0};
    // Both sides are chosen, yet each name stands for a single file. A second delete through the
    // right path would fail and add a message to the questions.
    p.Then(Answer::Yes, "LR");
    DeleteSelection(tree, sel);
    EXPECT_EQ(p.Asked().size(), 1u);  // no "Could not delete" for the right side
    EXPECT_FALSE(PathExists(L("a.txt")));
    EXPECT_TRUE(Rows().empty());
  }
  right_ = original;
}

TEST_F(DeleteTest, FolderWarningAndYesToAll) {
  File(L("f1/x"), "x");
  File(L("f1/sub/y"), "y");
  File(L("f2/x"), "x");
  File(L("f3/x"), "x");
  Load();
  TRowSelection sel{0, 1, 2};
  // The first Yes confirms the whole delete; the other three answers belong to f1, f2 and f3 in
  // row order. f1/sub raises no question, as the answer for f1 covers its contents.
  prompt.Then(Answer::Yes).Then(Answer::Yes).Then(Answer::No).Then(Answer::All);
  DeleteSelection(tree, sel);
  const std::string msg = "and ALL ITS CONTENTS will be removed.\r\rAre you sure?";
  EXPECT_THAT(
      Asked(),
      ElementsAre("DeleteConfirm:Confirm File Deletion", "DeleteWarning:" + L("f1") + "|" + msg,
                  "DeleteWarning:" + L("f2") + "|" + msg, "DeleteWarning:" + L("f3") + "|" + msg));
  EXPECT_EQ(prompt.Asked()[1].detail, "Confirm Delete Folder");
  EXPECT_FALSE(PathExists(L("f1")));
  EXPECT_TRUE(PathExists(L("f2/x")));
  EXPECT_FALSE(PathExists(L("f3")));
  EXPECT_THAT(Rows(), ElementsAre("f2|-:3"));
}

TEST_F(DeleteTest, ReadOnlyWarnings) {
  File(L("a.txt"), "a");
  File(L("b.txt"), "b");
  File(L("c.txt"), "c");
  File(L("d.txt"), "d");
  for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) SetReadOnly(L(n), true);
  Load();
  TRowSelection sel{0, 1, 2, 3};
  // After the confirmation, a.txt gets No, b.txt Yes and c.txt Cancel. No skips one file, while
  // Cancel ends the run, so d.txt is never asked about.
  prompt.Then(Answer::Yes).Then(Answer::No).Then(Answer::Yes).Then(Answer::Cancel);
  DeleteSelection(tree, sel);
  ASSERT_EQ(prompt.Asked().size(), 4u);
  EXPECT_EQ(prompt.Asked()[1].text, L("a.txt") + "|is READONLY.\r\rDelete anyway?");
  EXPECT_EQ(prompt.Asked()[1].detail, "Confirm Delete Readonly");
  EXPECT_TRUE(PathExists(L("a.txt")));
  EXPECT_TRUE(IsReadOnly(L("a.txt")));
  EXPECT_FALSE(PathExists(L("b.txt")));
  EXPECT_TRUE(PathExists(L("c.txt")));  // Cancel
  EXPECT_TRUE(PathExists(L("d.txt")));  // not reached
  EXPECT_THAT(Rows(), ElementsAre("a.txt|-:3", "c.txt|-:3", "d.txt|-:3"));
  // Removing b.txt moves c.txt from row 2 to 1 and d.txt from 3 to 2, and the selection has to
  // follow them.
  EXPECT_EQ(sel.Rows(), (std::vector<int>{1, 2}));  // a deselected; the stopped rows stay
}

TEST_F(DeleteTest, ReadOnlyFolderAnsweredNoStaysAfterYesToItsFolderQuestion) {
  File(L("f/x"), "x");
  SetReadOnly(L("f"), true);
  Load();
  TRowSelection sel{0};
  // A read-only folder raises two questions, first about its contents and then about the
  // attribute. The No to the second must arrive before anything inside has been removed.
  prompt.Then(Answer::Yes, "L").Then(Answer::Yes).Then(Answer::No);
  DeleteSelection(tree, sel);
  EXPECT_EQ(prompt.Asked()[2].detail, "Confirm Delete Readonly");
  EXPECT_TRUE(PathExists(L("f/x")));
  // An ordinary user cannot unlink x while f lacks write permission, so it is given back before
  // the temporary tree is cleared.
  SetReadOnly(L("f"), false);
}

TEST_F(DeleteTest, FolderHoldingAnUnlistedHiddenFileCannotBeRemovedAndStops) {
  File(L("f/.hidden"), "h");
  File(L("f/x"), "x");
  File(L("g/y"), "y");
  Load();
  TRowSelection sel{0, 1};
  // All answers for every later folder too, so g would go without a question if the run went on
  // after the failure.
  prompt.Then(Answer::Yes, "L").Then(Answer::All);
  DeleteSelection(tree, sel);
  EXPECT_THAT(Asked(), ElementsAre("DeleteConfirm:Confirm File Deletion",
                                   StartsWith("DeleteWarning:" + L("f") + "|"),
                                   "Message:Cannot remove folder " + L("f")));
  EXPECT_TRUE(PathExists(L("f/.hidden")));
  EXPECT_FALSE(PathExists(L("f/x")));
  EXPECT_TRUE(PathExists(L("g/y")));  // the operation stopped
  EXPECT_THAT(Rows(), ElementsAre("f|-:3", "g|-:3"));
}

TEST_F(DeleteTest, OpenFolderPairIsDeselectedAndKept) {
  File(L("f/x"), "x");
  Load();
  // Opening f puts its file on row 1, so the selection below holds both the folder and its
  // content.
  tree.ExpandPair(FolderPairAt(0));
  TRowSelection sel{0, 1};
  prompt.Then(Answer::Yes, "L");
  DeleteSelection(tree, sel);
  // Only f/x is counted: an open folder pair is represented by its own rows and is not deleted as
  // a whole.
  EXPECT_EQ(prompt.Asked()[0].detail, "left=1 right=0 checked=L");
  EXPECT_TRUE(PathExists(L("f")));
  EXPECT_FALSE(PathExists(L("f/x")));
  EXPECT_THAT(Rows(), ElementsAre("f|-:3"));
  EXPECT_TRUE(sel.Rows().empty());
}

TEST_F(DeleteTest, LinksGoByThemselvesAndNeverTakeWhatTheyPointTo) {
  File(dir_ / "outside/keep.txt", "keep");
  ASSERT_EQ(::symlink((dir_ / "outside").c_str(), L("link").c_str()), 0);
  File(L("f/x"), "x");
  // A link inside the deleted folder is the harder case: descending through it would remove
  // keep.txt.
  ASSERT_EQ(::symlink((dir_ / "outside").c_str(), L("f/inner").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "outside/keep.txt").c_str(), L("f/file-link").c_str()), 0);
  Load();
  TRowSelection sel{RowOf("f"), RowOf("link")};
  prompt.Then(Answer::Yes, "L").Then(Answer::All);
  DeleteSelection(tree, sel);
  EXPECT_FALSE(PathExists(L("link")));
  EXPECT_FALSE(PathExists(L("f")));
  EXPECT_EQ(ReadFileBytes(dir_ / "outside/keep.txt"), "keep");
  EXPECT_TRUE(Rows().empty());
}

TEST_F(DeleteTest, FailedDeleteOfARowKeepsThatSideAndGoesOn) {
  File(L("a.txt"), "a");
  File(L("b.txt"), "b");
  // The rows are read before a.txt is unlinked behind the tree's back, which makes its delete
  // fail.
  Load();
  ::unlink(L("a.txt").c_str());
  TRowSelection sel{0, 1};
  prompt.Then(Answer::Yes);
  DeleteSelection(tree, sel);
  EXPECT_THAT(Asked(), ElementsAre("DeleteConfirm:Confirm File Deletion",
                                   "Message:Could not delete " + L("a.txt")));
  EXPECT_FALSE(PathExists(L("b.txt")));
  // A row loses a side only when the delete succeeded, so a.txt stays listed although its file is
  // gone.
  EXPECT_THAT(Rows(), ElementsAre("a.txt|-:3"));
}

TEST_F(DeleteTest, CancelInTheProgressWindowStopsBeforeTheNextEntry) {
  File(L("a.txt"), "a");
  File(L("b.txt"), "b");
  Load();
  TRowSelection sel{0, 1};
  prompt.Then(Answer::Yes);
  // The operation calls this hook while it works. The flag is raised once a.txt has gone, so b.txt
  // survives only if the flag is looked at between two entries.
  prompt.onProcessMessages = [&] {
    if (!PathExists(L("a.txt"))) CancelRequested = true;
  };
  DeleteSelection(tree, sel);
  EXPECT_TRUE(PathExists(L("b.txt")));
  EXPECT_THAT(Rows(), ElementsAre("b.txt|-:3"));
}

TEST_F(DeleteTest, RenameAsksAndRereadsTheFolder) {
  File(L("a.txt"), "a");
  File(R("b.txt"), "b");
  Load();
  prompt.Then(Answer::Cancel).Then(Answer::OK, "b.txt");
  EXPECT_FALSE(RenameWithDialog(tree, tree.Display.Row(0)->Left));
  EXPECT_TRUE(PathExists(L("a.txt")));
  EXPECT_TRUE(RenameWithDialog(tree, tree.Display.Row(0)->Left));
  EXPECT_THAT(Asked(), ElementsAre("RenameDialog:a.txt", "RenameDialog:a.txt"));
  EXPECT_EQ(ReadFileBytes(L("b.txt")), "a");
  // The two former rows merge into one pair. Status 0 does not mean equal bytes here: the left
  // file holds "a" and the right one "b".
  EXPECT_THAT(Rows(), ElementsAre("b.txt|b.txt:0"));
}

TEST_F(DeleteTest, RenamedFolderLeavesItsOldPartnerAndPairsUnderItsNewName) {
  File(L("foo/a.txt"), "a");
  File(R("foo/a.txt"), "a");
  File(R("bar/b.txt"), "b");
  File(L("open/c.txt"), "c");
  Load();
  tree.ExpandPair(FolderPairAt(RowOf("open")));
  tree.ExpandPair(FolderPairAt(RowOf("foo")));
  ASSERT_THAT(Rows(), ElementsAre("-|bar:4", "foo|foo:0", "a.txt|a.txt:0", "open|-:3", "c.txt|-:3"));
  prompt.Then(Answer::OK, "bar");
  // L/foo leaves its pair, whose right half stays as a right-only row, and joins the formerly
  // right-only bar. The row of a.txt disappears because the new pair comes back closed.
  EXPECT_TRUE(RenameWithDialog(tree, tree.Display.Row(RowOf("foo"))->Left));
  EXPECT_TRUE(PathExists(L("bar/a.txt")));
  // The open sibling stays open.
  EXPECT_THAT(Rows(), ElementsAre("bar|bar:0", "-|foo:4", "open|-:3", "c.txt|-:3"));
}

}  // namespace
}  // namespace qv::test
