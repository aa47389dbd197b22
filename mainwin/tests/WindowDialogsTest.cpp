/*
 * Opens the cutoff, find-filename, comparison-info, quick-compare and snapshot windows over two
 * small temporary folders and checks what they show and what they change. A typical test writes
 * files with File, calls Load to compare the folders, and then looks up rows with RowOf. Where the
 * call under test blocks until its dialog closes, WhenOpens is given a handler beforehand; the
 * handler works the dialog from inside and copies what it saw into locals, which are checked after
 * the call returns. The tests share the fixture's tree and prompt, and the global CancelRequested.
 * The last test needs no folders and checks path building alone.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QFileDialog>
#include <QFileInfo>
#include "fileops/tests/DialogTestSupport.h"
#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/EntryCompare.h"
#include "folders/core/Snapshot.h"
#include "mainwin/gui/ComparisonInfo.h"
#include "mainwin/gui/CutoffDlg.h"
#include "mainwin/gui/FindFilename.h"
#include "mainwin/gui/PairList.h"
#include "mainwin/gui/ReportForm.h"
#include "mainwin/gui/SnapshotCmd.h"
#include "platform/Locale.h"
#include "shell/gui/QtPrompt.h"

namespace qv::test {
namespace {

using namespace qv::gui;

// A comparison of two temporary folders under fixed regional settings.
class WindowDialogsTest : public FileOpsTest {
 protected:
  // The tests write dates as text and compare them with formatted ones, so the settings are fixed
  // before a test body runs and reset by the destructor afterwards.
  WindowDialogsTest() { platform::SetRegionalSettings(platform::RegionalSettings{}); }
  ~WindowDialogsTest() override { platform::ResetRegionalSettings(); }
};

TEST_F(WindowDialogsTest, CutoffDialogTakesTypedEmptyAndDisabledCutoffs) {
  const int64_t start = ParseFileTime("3/4/21 5:06:08 AM");
  // One run of the dialog: the first three fields say what the handler does, time and disabled
  // what the tree must hold afterwards. The last case both types a date and ticks the box, so
  // Cancel has two changes to throw away.
  struct Case {
    const char* typed;  // replaces the edit's text; nullptr leaves it
    // The box starts unticked because the loop clears CutoffDisabled, so one click ticks it.
    bool toggleDisable;
    bool ok;
    int64_t time;
    bool disabled;
  } cases[] = {
      {"1/2/20 3:04:06 pm", false, true, ParseFileTime("1/2/20 3:04:06 PM"), false},
      {"", false, true, EarliestCutoffTime(), false},
      {nullptr, true, true, start, true},
      {"1/2/20", true, false, start, false},  // Cancel changes nothing
  };
  for (const Case& c : cases) {
    // Reset for each case, since an accepted one writes to the tree: the first leaves another time
    // and the third leaves the cutoff disabled.
    tree.CutoffTime = start;
    tree.CutoffDisabled = false;
    QString shown;
    WhenOpens<TCutOffForm>([&](TCutOffForm* d) {
      // Read before the handler types anything, so this is the text the dialog itself put there;
      // it is compared with the formatted start time below.
      shown = d->Edit->text();
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Set Cutoff Date, Time"));
      EXPECT_EQ(d->focusWidget(), d->Edit);
      EXPECT_FALSE(d->DisableCutoff->isChecked());
      EXPECT_EQ(d->DisableCutoff->text(), QStringLiteral("&Disable cutoff feature"));
      EXPECT_TRUE(d->OKBtn->isDefault());
      EXPECT_NE(d->findChild<QLabel*>(), nullptr);
      Grab(d, QStringLiteral("Cutoff"));
      if (c.typed) d->Edit->setText(QString::fromUtf8(c.typed));
      if (c.toggleDisable) d->DisableCutoff->click();
      // Return is pressed in the edit rather than OK clicked, so accepting also depends on OK
      // being the default button.
      if (c.ok) QTest::keyClick(d->Edit, Qt::Key_Return);
      else d->CancelBtn->click();
    });
    EXPECT_EQ(ExecuteCutoffDialog(nullptr, tree), c.ok);
    EXPECT_EQ(shown.toStdString(), FormatFileTime(start));
    EXPECT_EQ(tree.CutoffTime, c.time) << (c.typed ? c.typed : "-");
    EXPECT_EQ(tree.CutoffDisabled, c.disabled);
  }
  // The earliest cutoff is the start of the DOS calendar.
  EXPECT_EQ(EarliestCutoffTime(), ParseFileTime("1/1/80"));
}

TEST_F(WindowDialogsTest, UnreadableCutoffKeepsTheDialogOpen) {
  tree.CutoffTime = EarliestCutoffTime();
  bool stayed = false;
  WhenOpens<TCutOffForm>([&](TCutOffForm* d) {
    d->Edit->setText(QStringLiteral("13/45/20 nonsense"));
    d->OKBtn->click();
    // Read between OK and Cancel: the refused text must leave the dialog visible with the focus
    // back in the edit. It starts out false, so a handler that never ran would fail the test too.
    stayed = d->isVisible() && d->focusWidget() == d->Edit;
    // The dialog is still open after the refused OK, so the handler has to cancel it for
    // ExecuteCutoffDialog to return.
    d->CancelBtn->click();
  });
  EXPECT_FALSE(ExecuteCutoffDialog(nullptr, tree));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(tree.CutoffTime, EarliestCutoffTime());
}

TEST_F(WindowDialogsTest, AcquireCutoffAndTheMenuCaption) {
  File(L("a.txt"), "a", 1'600'000'000);
  File(R("b.txt"), "b", 1'500'000'000);
  Load();
  tree.CutoffDisabled = false;
  // Each name exists on one side only, so row a has no right entry and row b has one whose time
  // can be taken.
  const int a = RowOf("a.txt"), b = RowOf("b.txt");
  EXPECT_TRUE(AcquireCutoff(tree, b, TSide::Right));
  EXPECT_EQ(tree.CutoffTime, tree.Display.Row(b)->Right->Time);
  EXPECT_EQ(CutoffMenuCaption(tree).toStdString(),
            "Set &Cutoff (" + FormatFileTime(tree.CutoffTime) + ")");
  // No entry on that side, or no such row: nothing changes.
  EXPECT_FALSE(AcquireCutoff(tree, a, TSide::Right));
  EXPECT_FALSE(AcquireCutoff(tree, -1, TSide::Left));
  // Count() is one past the last row, as -1 is one before the first; together they test both ends
  // of the valid range.
  EXPECT_FALSE(AcquireCutoff(tree, tree.Display.Count(), TSide::Left));
  EXPECT_EQ(tree.CutoffTime, tree.Display.Row(b)->Right->Time);
  // CutoffTime still holds b's time here, so the caption must drop it because of the flag alone.
  tree.CutoffDisabled = true;
  EXPECT_EQ(CutoffMenuCaption(tree), QStringLiteral("Set &Cutoff"));
}

// The folder list as the window has it.
struct ListFixture {
  explicit ListFixture(TTreeCompare& tree) : model(tree) {
    list.setModel(&model);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setUniformItemSizes(true);
    list.resize(300, 200);
    list.show();
  }
  // Qt promises no order for selectedIndexes, so the rows are sorted to compare equal to the
  // expected lists.
  std::vector<int> Selected() const {
    std::vector<int> rows;
    for (const QModelIndex& i : list.selectionModel()->selectedIndexes()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // Declared before the list so that it is destroyed after it: the view never outlives the model
  // it shows.
  TPairListModel model;
  QListView list;
};

TEST_F(WindowDialogsTest, FindFilenameSelectsTheFirstFileAsTyped) {
  ::mkdir(L("reader").c_str(), 0777);  // a folder is passed over
  File(L("alpha.txt"), "a");
  File(R("Readme"), "r");
  File(L("real.doc"), "x");
  File(R("real.doc"), "y");
  Load();
  ListFixture f(tree);
  // Selected beforehand to show that a search replaces the old selection: the first step expects
  // Readme's row alone.
  f.list.selectionModel()->select(f.model.index(RowOf("alpha.txt"), 0), QItemSelectionModel::Select);

  TFindFilename* find = ShowFindFilename(&f.list, tree);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(find));
  EXPECT_EQ(find->windowTitle(), QStringLiteral("Find Filename"));
  EXPECT_TRUE(find->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(find->isModal());
  EXPECT_TRUE(find->CloseBtn->isDefault());
  EXPECT_EQ(find->focusWidget(), find->FilenameEdit);

  // The steps run in order on one window and build on each other: the empty text expects the row
  // that "real" selected just before it.
  struct Step {
    const char* typed;
    std::vector<int> selected;
  } steps[] = {
      {"rEa", {RowOf("Readme")}},     // either side, any case
      {"real", {RowOf("real.doc")}},  // the selection moves with the text
      {"", {RowOf("real.doc")}},      // clearing leaves it as it was
      {"zzz", {}},                    // no match: nothing selected
  };
  for (const Step& s : steps) {
    find->FilenameEdit->setText(QString::fromLatin1(s.typed));
    EXPECT_EQ(f.Selected(), s.selected) << s.typed;
    // With nothing selected there is no row to compare, and selected[0] would read past the end of
    // an empty vector.
    if (!s.selected.empty()) {
      EXPECT_EQ(f.list.currentIndex().row(), s.selected[0]);
    }
  }
  Grab(find, QStringLiteral("FindFilename"));
  // The window is made once; showing it again starts with an empty edit.
  EXPECT_EQ(ShowFindFilename(&f.list, tree), find);
  EXPECT_TRUE(find->FilenameEdit->text().isEmpty());
  QTest::keyClick(find->FilenameEdit, Qt::Key_Escape);
  EXPECT_FALSE(find->isVisible());
}

TEST_F(WindowDialogsTest, FindFilenameScrollsTheMatchThreeRowsDown) {
  // Counting from 100 keeps the numbers three digits long, so f100 to f159 sort the same by name
  // as by number.
  for (int i = 0; i < 60; ++i) File(L("f" + std::to_string(100 + i)), "x");
  Load();
  ListFixture f(tree);
  TFindFilename* find = ShowFindFilename(&f.list, tree);
  find->FilenameEdit->setText(QStringLiteral("f130"));
  const int row = RowOf("f130");
  // The point lies in the view's top left corner, so this is the first visible row. If f130 is row
  // 30, row 27 must be at the top.
  EXPECT_EQ(f.list.indexAt(QPoint(2, 2)).row(), row - 3);
  find->FilenameEdit->setText(QStringLiteral("f101"));  // near the top: row 0 first
  EXPECT_EQ(f.list.indexAt(QPoint(2, 2)).row(), 0);
  find->close();
}

// Expected are one match (same), one mismatch (diff), two on the left (left1, left2) and one on
// the right. The folder sub is also on the left only, but counting it would make that three.
TEST_F(WindowDialogsTest, ComparisonInfoCountsTheListedFilePairs) {
  File(L("same"), "s", 1'600'000'000);
  File(R("same"), "s", 1'600'000'000);
  File(L("diff"), "d", 1'600'000'000);
  File(R("diff"), "dd", 1'500'000'000);
  File(L("left1"), "l");
  File(L("left2"), "l");
  File(R("right"), "r");
  File(L("sub/inner"), "not listed while sub is closed");
  Load();
  QStringList shown;
  WhenOpens<TComparisonInfo>([&](TComparisonInfo* d) {
    shown = {d->windowTitle(), d->MatchCount->text(), d->MismatchCount->text(), d->LeftOnlyCount->text(),
             d->RightOnlyCount->text()};
    QStringList labels;
    // Only captions end in a colon, which keeps other labels out. Joining them also checks their
    // order.
    for (QLabel* l : d->findChildren<QLabel*>())
      if (l->text().endsWith(':')) labels << l->text();
    EXPECT_EQ(labels.join('|'), QStringLiteral("Matches:|Mismatches:|Left side only:|Right side only:"));
    Grab(d, QStringLiteral("ComparisonInfo"));
    d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  ShowComparisonInfo(nullptr, tree);
  EXPECT_EQ(shown.join('|'), QStringLiteral("Comparison Info|1|1|2|1"));
}

TEST_F(WindowDialogsTest, QuickCompareShowsItsSummaryUntilClosed) {
  File(L("eq.txt"), "same", 1'600'000'000);
  File(R("eq.txt"), "same", 1'500'000'000);  // dates differ, contents do not
  File(L("ne.txt"), "one");
  File(R("ne.txt"), "two");
  File(L("lonely"), "x");
  Load();
  // Selects the byte comparison, which the window title "Binary Compare" confirms below.
  tree.Criteria.SetUseTextBasedQC(false);
  TRowSelection all;
  for (int i = 0; i < tree.Display.Count(); ++i) all.Select(i);
  // The differing dates make this pair a mismatch at first. The quick compare must turn it into a
  // match by contents, which is checked again at the end.
  ASSERT_EQ(tree.Display.Row(RowOf("eq.txt"))->Status, TPairStatus::Mismatch);

  QStringList seen;
  int shortHeight = 0, fullHeight = 0;
  QString wholeCopy, partCopy;
  // The second function is a condition that holds the handler back until the button reads Close,
  // when the run is over. While a run is going the button reads Cancel and Details is disabled.
  WhenOpens<TReportForm>(
      [&](TReportForm* f) {
        seen = {f->windowTitle(), f->DisplayLabel->text(), f->CancelBtn->text()};
        EXPECT_FALSE(f->Image->pixmap().isNull());
        EXPECT_TRUE(f->DetailsBtn->isEnabled());
        EXPECT_TRUE(f->CancelBtn->isEnabled());  // the owner's disabling does not reach it
        EXPECT_FALSE(f->ShowsDetails());
        Grab(f, QStringLiteral("QuickCompareShort"));
        shortHeight = f->height();
        f->DetailsBtn->click();
        fullHeight = f->height();
        EXPECT_TRUE(f->ShowsDetails());
        Grab(f, QStringLiteral("QuickCompareDetails"));
        f->CopyBtn->click();
        // Kept in a local at once, because the second copy replaces the clipboard's text.
        wholeCopy = QApplication::clipboard()->text();
        QTextCursor c = f->Memo->textCursor();
        c.movePosition(QTextCursor::Start);
        // Two steps down from the start with the anchor kept select the first two lines with their
        // line ends. Copy must then take the selection only, where without one it took the whole
        // text.
        c.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
        f->Memo->setTextCursor(c);
        f->CopyBtn->click();
        partCopy = QApplication::clipboard()->text();
        f->DetailsBtn->click();  // and back to the short window
        EXPECT_EQ(f->height(), shortHeight);
        f->CancelBtn->click();
      },
      [](TReportForm* f) { return f->CancelBtn->text() == QStringLiteral("Close"); });
  // The window disables itself for the run, as the folder window does.
  QWidget owner;
  TPairListModel model(tree);
  QObject::connect(&model, &TPairListModel::EnabledChanged, &owner, &QWidget::setEnabled);
  owner.show();
  const TQuickCompareSummary s = ExecuteQuickCompare(&owner, tree, all);
  EXPECT_TRUE(owner.isEnabled());

  EXPECT_EQ(seen.join('|'), QStringLiteral("Binary Compare|File mismatch(es)|Close"));
  EXPECT_GT(fullHeight, shortHeight + 100);
  std::string expected;
  // Each line ends in CR LF, the last one included, so the copied text has no bare final line.
  for (const std::string& l : s.Lines) expected += l + "\r\n";
  EXPECT_EQ(wholeCopy.toStdString(), expected);
  EXPECT_TRUE(wholeCopy.contains(QStringLiteral("Mismatched Files:")));
  EXPECT_TRUE(wholeCopy.contains(QStringLiteral("Missing Files/Folders:")));
  EXPECT_EQ(partCopy.toStdString(), s.Lines[0] + "\r\n" + s.Lines[1] + "\r\n");
  EXPECT_EQ(s.Matches, 1);
  EXPECT_EQ(tree.Display.Row(RowOf("eq.txt"))->Status, TPairStatus::Match);
  // Closing the window after the run must not count as cancelling it, though the same button does
  // so during a run.
  EXPECT_FALSE(CancelRequested);
}

TEST_F(WindowDialogsTest, SummaryWindowCancelAndCloseStopTheRun) {
  TReportForm f;
  // The same form is started twice, so Start must also bring back the Cancel caption and the
  // disabled Details button after an earlier run was stopped.
  for (bool byClose : {false, true}) {
    CancelRequested = false;
    f.Start("Text-Based Compare");
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Text-Based Compare"));
    EXPECT_EQ(f.CancelBtn->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(f.DetailsBtn->isEnabled());
    f.ShowFile("sub/file.txt");
    EXPECT_EQ(f.DisplayLabel->text(), QStringLiteral("sub/file.txt"));
    if (byClose) f.close();
    else f.CancelBtn->click();
    EXPECT_TRUE(CancelRequested);
  }
  // The flag is global, so it is cleared for whatever runs next.
  CancelRequested = false;
}

TEST_F(WindowDialogsTest, SnapshotOfTheActiveSideGoesToTheChosenFile) {
  File(L("a.txt"), "left");
  File(R("b.txt"), "right one");
  File(R("sub/c.txt"), "never read while sub is closed");
  Load();
  const std::string out = dir_ / "right.snap";
  // The caption says which side is saved.
  WhenOpens<QFileDialog>([&](QFileDialog* f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Save Snapshot of ") + FromEngine(tree.RightBase()));
    EXPECT_EQ(f->acceptMode(), QFileDialog::AcceptSave);
    // Proposed: the folder's name and the extension, beside the tree.
    const QFileInfo base(FromEngine(tree.RightBase()));
    EXPECT_EQ(f->directory().absolutePath(), base.absolutePath());
    ASSERT_EQ(f->selectedFiles().size(), 1);
    EXPECT_EQ(f->selectedFiles()[0],
              base.absolutePath() + QLatin1Char('/') + base.fileName() + QStringLiteral(".snap"));
    f->selectFile(QString::fromStdString(out));
    // QFileDialog declares accept as protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(f, "accept");
  });
  EXPECT_TRUE(ExecuteSaveSnapshot(nullptr, tree, TSide::Right));
  const std::string bytes = ReadFileBytes(out);
  EXPECT_EQ(bytes, SnapshotBytes(tree.RightFolder()));
  // The folder sub was never opened, so its contents were not read and c.txt cannot be in the
  // snapshot.
  EXPECT_EQ(bytes.find("c.txt"), std::string::npos);
  EXPECT_NE(bytes.find("b.txt"), std::string::npos);

  WhenOpens<QFileDialog>([&](QFileDialog* f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Save Snapshot of ") + FromEngine(tree.LeftBase()));
    f->reject();
  });
  EXPECT_FALSE(ExecuteSaveSnapshot(nullptr, tree, TSide::Left));
  // Cancelling is not an error and shows no message. It also means that the single message counted
  // below comes from the failed write.
  EXPECT_TRUE(prompt.Asked().empty());

  // A file that cannot be made: the error box, and false.
  const std::string notFolder = dir_.Write("plain", "x");
  // The path treats a plain file as a folder, so creating the snapshot fails whatever rights the
  // user running the test has.
  EXPECT_FALSE(WriteSnapshotFile(tree, TSide::Left, QString::fromStdString(notFolder + "/s.snap")));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_NE(prompt.Asked()[0].text.find(notFolder), std::string::npos);
}

}  // namespace
}  // namespace qv::test

namespace qv::gui {
namespace {

// The folder's last name plus ".snap" goes into its parent, and a trailing slash makes no
// difference. The root has no name of its own, so "snapshot" takes its place, directly under the
// root.
TEST(ProposedSnapshotPath, TheFolderNameBesideTheFolder) {
  const struct {
    const char* base;
    const char* proposed;
  } cases[] = {
      {"/home/u/project", "/home/u/project.snap"},
      {"/home/u/project/", "/home/u/project.snap"},
      {"/data", "/data.snap"},
      {"/", "/snapshot.snap"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProposedSnapshotPath(QString::fromLatin1(c.base)), QString::fromLatin1(c.proposed))
        << c.base;
}

}  // namespace
}  // namespace qv::gui
