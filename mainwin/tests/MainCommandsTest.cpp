/*
 * Drives the real folder window through its menus, popup, toolbar, keys and mouse, and checks the
 * rows it lists, the state of its commands and the files on disk. The fixture builds two small
 * trees with fixed times, starts the application on them, and puts recorders in place of the
 * prompts and the viewer. A test queues its answers, triggers a command and then reads what was
 * asked, shown or written. The comparison, the active side, the context row and the session are
 * globals shared by the window and the tests, so they outlive a window. Where a test needs a
 * genuine Qt dialog, a timer armed beforehand answers it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "cli/core/Startup.h"
#include "fileops/gui/FileOpsDialogs.h"
#include "fileops/tests/DialogTestSupport.h"
#include "folders/core/EntryCompare.h"
#include "folders/core/Snapshot.h"
#include "folders/core/TreeCompare.h"
#include "mainwin/gui/ComparisonInfo.h"
#include "mainwin/gui/CutoffDlg.h"
#include "mainwin/gui/FindFilename.h"
#include "mainwin/gui/MainForm.h"
#include "mainwin/gui/ReportForm.h"
#include "mainwin/gui/SnapshotCmd.h"
#include "openwith/core/OpenWith.h"
#include "platform/FileSystem.h"
#include "report/gui/ReportDlg.h"
#include "rules/gui/RulesProperties.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "shell/testsupport/Palettes.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qv::gui {
namespace {

using Names = std::vector<std::string>;

// Access and modification time both become `t` with zero nanoseconds, so two files given the same
// `t` have exactly equal times. A failed assertion leaves this helper but not its caller, which
// goes on with the failure recorded.
void SetMTime(const std::string& path, time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

time_t MTime(const std::string& path) {
  // Starts zeroed, so a file that cannot be read gives time 0, which no expected value near t0 can
  // be mistaken for.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtime;
}

// A command's caption without its accelerator and blanks, so a menu item and
// a popup item of one command are found by it.
QString Bare(QString caption) { return caption.remove(QLatin1Char('&')).remove(QLatin1Char(' ')); }

// Matches by prefix once both captions have lost their ampersands and blanks, so "Open &With"
// still finds the item after its text has grown to "Open &With Editor". The first match in list
// order wins; a caption that is also the beginning of another one must therefore be written out
// far enough. Null when nothing matches.
QAction* ItemIn(const QList<QAction*>& items, const QString& caption) {
  for (QAction* a : items)
    if (Bare(a->text()).startsWith(Bare(caption))) return a;
  return nullptr;
}

// Two small trees with one pair of each kind, the window comparing them.
class MainCommandsTest : public ::testing::Test {
 protected:
  // Declared ahead of the window: members are destroyed in reverse order, so the window goes
  // before the prompt, the trees and the configuration folder even if TearDown has not reset it.
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  std::unique_ptr<TMainForm> form;
  // The whole-second time the trees are built around. A pair that is to differ in age gets t0 on
  // one side and t0 + 100 on the other.
  const time_t t0 = 1700000000;
  // What the viewer was asked to show, "left|right", and what it answers.
  std::vector<std::string> viewed;
  // OpenExpandAndCollapse sets this to 1, the answer after which the window reads the viewed pair
  // again.
  int viewerAnswer = 0;
  // Initialized while the fixture is constructed, so it holds the viewer that was installed before
  // SetUp put the recorder there. TearDown has to restore it, since the recorder captures this
  // fixture and would dangle afterwards.
  std::function<int(const std::string&, const std::string&)> realViewer = InternalViewer;

  // The order counts: the trees and the ini file are on disk before InitializeApplication gets the
  // two paths, and the recorder is in place before there is a window that could open a file.
  void SetUp() override {
    // An empty content string means that the side has no such file, and its time is then ignored.
    // That is how d-left.txt and e-right.txt become one-sided pairs.
    auto pair = [&](const std::string& name, const std::string& l, time_t lt, const std::string& r,
                    time_t rt) {
      if (!l.empty()) SetMTime(dir.Write("left/" + name, l), lt);
      if (!r.empty()) SetMTime(dir.Write("right/" + name, r), rt);
    };
    pair("a-newer.txt", "left is newer", t0 + 100, "old", t0);
    pair("b-older.txt", "old", t0, "right is newer", t0 + 100);
    pair("c-same.txt", "same", t0, "same", t0);
    pair("d-left.txt", "left only", t0, "", 0);
    pair("e-right.txt", "", 0, "right only", t0);
    // The times are equal and the sizes are 8 and 9 bytes, so the pair is a mismatch as long as
    // sizes are compared, and a match once the rules leave them out
    // (NewCriteriaFromTheRulesDialogCompareAgain).
    pair("f-sametime.txt", "size one", t0, "size two!", t0);
    // The folder exists on both sides but holds a file on the left alone, so opening it adds one
    // left-only row, inner.txt.
    dir.Write("left/sub/inner.txt", "inner");
    dir.MakeDir("right/sub");
    test::WriteFileBytes(cfg.IniPath(), "[Directory Window]\nAutoPick=0\nCutoff=0\n");
    InitializeApplication({dir / "left", dir / "right"});
    InternalViewer = [this](const std::string& l, const std::string& r) {
      viewed.push_back(l + "|" + r);
      return viewerAnswer;
    };
    form = std::make_unique<TMainForm>();
    form->show();
    // Runs the event loop until the list has rows. A fatal failure in SetUp keeps the test body
    // from running, so the tests can count on a filled list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Model()->rowCount() > 0; }));
  }
  // The window goes first, while the comparison it observes still has its folders. Clearing the
  // bases then keeps the global comparison from carrying this test's trees, which are deleted with
  // `dir`, into the next test.
  void TearDown() override {
    form.reset();
    InternalViewer = realViewer;
    TreeCompare.SetBases("", "");
  }

  // The left name stands for the pair where there is one, the right name otherwise, so a
  // right-only pair still has a name. `i` has to be a row of the current list.
  static std::string RowName(int i) {
    const TEntryCompare* p = TreeCompare.Display.Row(i);
    return (p->Left ? p->Left->Name : p->Right->Name).str();
  }
  // What the list shows at this moment, in list order: rows that are filtered out or lie in a
  // closed folder are missing, folder rows are included.
  static Names Rows() {
    Names out;
    for (int i = 0; i < TreeCompare.Display.Count(); ++i) out.push_back(RowName(i));
    return out;
  }
  // Compares bare names without their folder, so of two rows with one name the upper one is found.
  // The number holds until the list changes, which is why tests look a row up again after each
  // command; -1 means that the row is filtered out, in a closed folder or gone.
  static int RowOf(const std::string& name) {
    for (int i = 0; i < TreeCompare.Display.Count(); ++i)
      if (RowName(i) == name) return i;
    return -1;
  }
  Names Selected() const {
    Names out;
    for (int r : form->SelectedRows()) out.push_back(RowName(r));
    return out;
  }
  // Replaces the selection by the named rows. An unknown name records a failure and ends this
  // helper early, with the rows before it already selected. The tests set ActiveSide and
  // ContextRow themselves where a command depends on them.
  void Select(const Names& names) {
    std::vector<int> rows;
    form->ListBox->clearSelection();
    for (const std::string& n : names) {
      int r = RowOf(n);
      ASSERT_GE(r, 0) << n;
      form->ListBox->selectionModel()->select(form->Model()->index(r), QItemSelectionModel::Select);
      // NoUpdate moves the focus without touching the selection, so the rows selected so far stay
      // and the last name given ends up as the current row, the one that Enter and a double click
      // act on.
      form->ListBox->selectionModel()->setCurrentIndex(form->Model()->index(r),
                                                       QItemSelectionModel::NoUpdate);
    }
  }
  // The item of the list's popup with this caption.
  QAction* PopupItem(const char* caption) const {
    return ItemIn(form->FunctionsPopup->actions(), QString::fromLatin1(caption));
  }
  // The point in the list's viewport on a row's left or right half.
  QPoint On(const std::string& name, TSide side) const {
    // Takes a point 20 pixels in from the left or the right end, at mid-height, which is in the
    // wanted half as long as the row is wider than 40 pixels. The row must be listed, since an
    // invalid index has an empty rectangle.
    QRect r = form->ListBox->visualRect(form->Model()->index(RowOf(name)));
    return QPoint(side == TSide::Left ? 20 : r.width() - 20, r.center().y());
  }
};

// Runs a table of selections through the window and compares the main menu, the popup and the
// toolbar with what the selection allows: nothing, a folder, a pair, a one-sided pair seen from
// both sides, and two files.
TEST_F(MainCommandsTest, CommandsFollowTheSelection) {
  struct Case {
    Names selection;
    TSide side;
    bool openEnabled;
    QString openCaption;
    bool renameVisible, copyEnabled, expandSubfolders, setBase;
  };
  // The two cases for e-right.txt differ in the active side alone. The file exists on the right,
  // so Rename and Link are offered there and hidden on the left, while opening and copying stay
  // enabled for both.
  const Case cases[] = {
      {{}, TSide::Left, false, QStringLiteral("&Open in Viewer"), false, false, true, false},
      {{"sub"}, TSide::Left, true, QStringLiteral("&Open Folder"), false, true, true, true},
      {{"a-newer.txt"}, TSide::Left, true, QStringLiteral("&Open in Viewer"), true, true, false, false},
      {{"e-right.txt"}, TSide::Left, true, QStringLiteral("&Open in Viewer"), false, true, false, false},
      {{"e-right.txt"}, TSide::Right, true, QStringLiteral("&Open in Viewer"), true, true, false, false},
      {{"a-newer.txt", "b-older.txt"},
       TSide::Left,
       false,
       QStringLiteral("&Open in Viewer"),
       false,
       true,
       false,
       false},
  };
  for (const Case& c : cases) {
    // ActiveSide is assigned directly, without the window taking part, so UpdateCommands has to
    // run before the commands can be expected to follow it.
    ActiveSide = c.side;
    Select(c.selection);
    form->UpdateCommands();
    std::string what =
        ::testing::PrintToString(c.selection) + " side " + ::testing::PrintToString(c.side);
    EXPECT_EQ(form->OpenInViewer1->isEnabled(), c.openEnabled) << what;
    EXPECT_EQ(form->FunctionsPopup->defaultAction()->isEnabled(), c.openEnabled) << what;
    EXPECT_EQ(form->OpenInViewer1->text(), c.openCaption) << what;
    // The popup's own caption is compared for a single selected row; for none or two the table
    // speaks of the main menu's item.
    if (c.selection.size() == 1) {
      EXPECT_EQ(form->FunctionsPopup->defaultAction()->text(), c.openCaption) << what;
    }
    EXPECT_EQ(form->Rename1->isVisible(), c.renameVisible) << what;
    EXPECT_EQ(form->Link1->isVisible(), c.renameVisible) << what;
    EXPECT_EQ(form->PopupLink->isVisible(), c.renameVisible) << what;
    EXPECT_EQ(PopupItem("Rena&me...")->isVisible(), c.renameVisible) << what;
    for (QAction* a : {form->CopyRight1, form->CopyLeft1, form->Delete1})
      EXPECT_EQ(a->isEnabled(), c.copyEnabled) << what << " " << a->text().toStdString();
    EXPECT_EQ(form->CopyRightBtn->isEnabled(), c.copyEnabled) << what;
    EXPECT_EQ(form->DeleteBtn->isEnabled(), c.copyEnabled) << what;
    EXPECT_EQ(PopupItem("Copy &Right -->")->isEnabled(), c.copyEnabled) << what;
    EXPECT_EQ(form->ExpandFromHere->isVisible(), c.expandSubfolders) << what;
    EXPECT_EQ(form->NewBaseFolder->isVisible(), c.setBase) << what;
    // The cutoff is off here, so these two items alone decide whether PopupN1 shows.
    // CutoffFromAnEntryAndFromTheDialog covers the third item that brings it up.
    EXPECT_EQ(form->PopupN1->isVisible(), c.expandSubfolders || c.setBase) << what;
  }
  // An open folder's caption offers to close it.
  Select({"sub"});
  // Works on the current row, which Select has just made sub.
  form->ListBoxDblClick();
  EXPECT_EQ(form->OpenInViewer1->text(), QStringLiteral("Close Folder"));
}

// Every command that shows in more than one place (main menu, list popup,
// toolbar button) shows one state in all of them, whatever is selected and
// wherever the state was changed from.
TEST_F(MainCommandsTest, EachCommandShowsOneStateEverywhere) {
  // Gathers the items that stand directly in a menu of the bar, in menu order. Captions are then
  // looked up in this one list, whichever menu they belong to.
  QList<QAction*> menuItems;
  for (QAction* m : form->menuBar()->actions())
    if (m->menu()) menuItems += m->menu()->actions();
  const QList<QAction*> popupItems = form->FunctionsPopup->actions();
  struct Command {
    const char* caption;  // in the main menu
    bool inPopup;
    const char* button;  // or null
  };
  // A null button means that there is nothing on the toolbar to compare. The captions are long
  // enough to be told apart as prefixes: the two that begin with "Show Mismatched" differ in what
  // follows, "Files" or "Double Sides".
  const Command commands[] = {
      {"&Session Settings...", false, "SessionBtn"},
      {"Open &With", true, nullptr},
      {"Lin&k", true, nullptr},
      {"&Quick Compare", true, "QuickCompareBtn"},
      {"Copy &Right -->", true, "CopyRightBtn"},
      {"<-- Copy &Left", true, "CopyLeftBtn"},
      {"&Delete...", true, "DeleteBtn"},
      {"Rena&me...", true, nullptr},
      {"&Backup Files Before Copy", false, "BackupBtn"},
      {"&Print...", false, "PrintBtn"},
      {"E&xit", false, "CloseBtn"},
      {"&Select All", false, "SelectAllBtn"},
      {"Select &Newer", false, "SelectNewerBtn"},
      {"Show &Any Files", false, "ShowAnyBtn"},
      {"Show Mismatched &Files", false, "ShowMismatchesBtn"},
      {"Show &Matching Files", false, "ShowMatchesBtn"},
      {"Show &Double Sides", false, "ShowDoublesBtn"},
      {"Show Mismatched Do&uble Sides", false, "ShowMismatchedDoublesBtn"},
      {"Show &Single Sides", false, "ShowSinglesBtn"},
      {"Show Left Side &Older Files", false, "ShowOlderBtn"},
      {"Show Left Side &Newer Files", false, "ShowNewerBtn"},
      {"&Expand All", false, "ExpandBtn"},
      {"&Collapse All", false, "CollapseBtn"},
      {"Refresh", false, "RefreshBtn"},
      {"Sort by &Name", false, "SortByNameBtn"},
      {"Sort by T&ype", false, "SortByTypeBtn"},
      {"Sort by &Date", false, "SortByDateBtn"},
      {"Sort by Si&ze", false, "SortBySizeBtn"},
  };
  // Compares the places of each command in the window's present state; `state` names that state in
  // failure messages. An assertion in here returns from the lambda alone, so the remaining states
  // are still tried. A button's visibility is not compared, since the sort buttons are hidden by
  // default although their commands are in the menu.
  auto agree = [&](const std::string& state) {
    SCOPED_TRACE(state);
    // Open is the default item of both menus, whatever its caption.
    ASSERT_NE(form->FileMenu->defaultAction(), nullptr);
    ASSERT_NE(form->FunctionsPopup->defaultAction(), nullptr);
    EXPECT_EQ(form->FunctionsPopup->defaultAction()->isEnabled(),
              form->FileMenu->defaultAction()->isEnabled());
    for (const Command& c : commands) {
      SCOPED_TRACE(c.caption);
      QAction* item = ItemIn(menuItems, QString::fromLatin1(c.caption));
      ASSERT_NE(item, nullptr);
      if (c.inPopup) {
        QAction* popup = ItemIn(popupItems, QString::fromLatin1(c.caption));
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->isEnabled(), item->isEnabled());
        EXPECT_EQ(popup->isVisible(), item->isVisible());
      }
      if (c.button) {
        auto* b = form->MainToolbar->findChild<QToolButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->isEnabled(), item->isEnabled());
        EXPECT_EQ(b->isCheckable(), item->isCheckable());
        EXPECT_EQ(b->isChecked(), item->isChecked());
      }
    }
  };
  // Below the last row: the popup opens without a row under the pointer.
  const QPoint belowTheRows(20, form->ListBox->viewport()->height() - 4);
  // If the rows filled the viewport, the press below would land on one and select it, and the case
  // without a selection would test something else.
  ASSERT_FALSE(form->ListBox->indexAt(belowTheRows).isValid());
  struct Case {
    Names selection;
    TSide side;
  };
  const Case cases[] = {
      {{}, TSide::Left},
      {{"c-same.txt"}, TSide::Left},
      {{"sub"}, TSide::Right},
      {{"d-left.txt"}, TSide::Left},
      {{"e-right.txt"}, TSide::Left},
      {{"e-right.txt"}, TSide::Right},
      {{"a-newer.txt", "d-left.txt"}, TSide::Left},
  };
  for (const Case& c : cases) {
    const std::string what =
        ::testing::PrintToString(c.selection) + " side " + ::testing::PrintToString(c.side);
    ActiveSide = c.side;
    Select(c.selection);
    // An empty selection is tried through a real right press on the empty part of the list, after
    // which the popup is closed so that it does not take the next input. A right press on a row
    // could change the selection under test, so the other cases call UpdateCommands.
    if (c.selection.empty()) {
      QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, belowTheRows);
      ASSERT_TRUE(QTest::qWaitFor([&] { return form->FunctionsPopup->isVisible(); })) << what;
      form->FunctionsPopup->hide();
    } else {
      form->UpdateCommands();
    }
    agree(what);
    // The popup's copy, delete and quick compare want a selected row.
    for (const char* caption : {"&Quick Compare", "Copy &Right -->", "<-- Copy &Left", "&Delete..."})
      EXPECT_EQ(PopupItem(caption)->isEnabled(), !c.selection.empty()) << what << " " << caption;
  }
  // Checked states follow from whichever place changed them.
  QTest::mouseClick(form->MainToolbar->findChild<QToolButton*>(QStringLiteral("ShowDoublesBtn")),
                    Qt::LeftButton);
  agree("filter button");
  ItemIn(menuItems, QStringLiteral("Show &Single Sides"))->trigger();
  agree("filter item");
  form->MainToolbar->findChild<QToolButton*>(QStringLiteral("BackupBtn"))->click();
  agree("backup button");
  // Backup was switched by its button a moment ago and is switched back by its menu item, so a
  // change is followed in both directions, from button to item and from item to button.
  ItemIn(menuItems, QStringLiteral("&Backup Files Before Copy"))->trigger();
  agree("backup item");
  ItemIn(menuItems, QStringLiteral("Sort by &Date"))->trigger();
  agree("sort item");
}

// The filter number indexes the menu items and the buttons alike. The full list is checked first,
// because the cases below are parts of it.
TEST_F(MainCommandsTest, DisplayFiltersShowTheirRows) {
  const Names all{"sub",        "a-newer.txt", "b-older.txt",   "c-same.txt",
                  "d-left.txt", "e-right.txt", "f-sametime.txt"};
  ASSERT_EQ(Rows(), all);
  struct Case {
    int filter;
    Names rows;
  };
  // The folder sub stays listed under each filter. f-sametime.txt has equal times, so it is among
  // the mismatches (1 and 4) but neither older (6) nor newer (7). The one-sided files count as
  // mismatches in 1 and as single sides in 5, and are missing from 3, 4, 6 and 7. Filter 0 comes
  // last and shows that the full list returns.
  const Case cases[] = {
      {1, {"sub", "a-newer.txt", "b-older.txt", "d-left.txt", "e-right.txt", "f-sametime.txt"}},
      {2, {"sub", "c-same.txt"}},
      {3, {"sub", "a-newer.txt", "b-older.txt", "c-same.txt", "f-sametime.txt"}},
      {4, {"sub", "a-newer.txt", "b-older.txt", "f-sametime.txt"}},
      {5, {"sub", "d-left.txt", "e-right.txt"}},
      {6, {"sub", "b-older.txt"}},
      {7, {"sub", "a-newer.txt"}},
      {0, all},
  };
  for (const Case& c : cases) {
    form->ShowFilter1[c.filter]->trigger();
    EXPECT_EQ(Rows(), c.rows) << "filter " << c.filter;
    // The eight buttons and items are looked at in each round, because choosing a filter must also
    // release the one chosen before it.
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(form->FilterBtn[i]->isChecked(), i == c.filter) << c.filter << " button " << i;
      EXPECT_EQ(form->ShowFilter1[i]->isChecked(), i == c.filter) << c.filter << " item " << i;
    }
  }
  // The buttons choose the same way, and one always stays down.
  QTest::mouseClick(form->FilterBtn[5], Qt::LeftButton);
  EXPECT_EQ(Rows(), (Names{"sub", "d-left.txt", "e-right.txt"}));
  EXPECT_TRUE(form->ShowFilter1[5]->isChecked());
  QTest::mouseClick(form->FilterBtn[5], Qt::LeftButton);
  EXPECT_TRUE(form->FilterBtn[5]->isChecked());
  // Single sides inside an opened folder keep their folder row above them.
  form->ListBox->setCurrentIndex(form->Model()->index(0));
  // Row 0 is sub, folders being listed first. inner.txt exists on the left alone, so it passes the
  // single-sides filter that is still in force.
  form->ListBoxDblClick();
  EXPECT_EQ(Rows(), (Names{"sub", "inner.txt", "d-left.txt", "e-right.txt"}));
}

// The command takes turns between rows that are newer on the left and rows that are newer on the
// right. The button and the menu item are used alternately to show that they share one turn.
TEST_F(MainCommandsTest, SelectNewerAlternatesAndRestartsAfterARefresh) {
  form->SelectNewerBtn->click();
  EXPECT_EQ(Selected(), Names{"a-newer.txt"});
  // Row 0 is sub, while the selected a-newer.txt is row 1: the command selects a row without
  // making it the current one.
  EXPECT_EQ(form->ListBox->currentIndex().row(), 0);
  form->SelectNewer1->trigger();
  EXPECT_EQ(Selected(), Names{"b-older.txt"});
  form->SelectNewerBtn->click();
  EXPECT_EQ(Selected(), Names{"a-newer.txt"});
  form->Refresh1->trigger();
  form->SelectNewerBtn->click();
  EXPECT_EQ(Selected(), Names{"a-newer.txt"}) << "a refresh starts with left-newer again";
  form->SelectAllBtn->click();
  // Seven rows are selected but the left side counts five files: sub is a folder and e-right.txt
  // has no left side. The rfind call with position 0 tests that the text begins with these words.
  EXPECT_EQ(Selected().size(), 7u);
  EXPECT_EQ(form->LeftStatusText().rfind("Selected: 5 file(s)", 0), 0u) << form->LeftStatusText();
}

TEST_F(MainCommandsTest, CtrlArrowsCopyOnlyWhatIsSelected) {
  form->ListBox->setFocus();
  form->ListBox->clearSelection();
  QTest::keyClick(form->ListBox, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(prompt.Asked().empty()) << "nothing selected: the copy button is disabled";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "right/d-left.txt")));

  Select({"d-left.txt"});
  form->UpdateCommands();
  // Answers are queued before the key is sent. The copy asks its question while the key event is
  // being handled and has finished when keyClick returns, so the checks below need no waiting.
  prompt.Then(Answer::OK);
  QTest::keyClick(form->ListBox, Qt::Key_Right, Qt::ControlModifier);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text.rfind("Copy 1 items(s)", 0), 0u) << prompt.Asked()[0].text;
  EXPECT_EQ(test::ReadFileBytes(dir / "right/d-left.txt"), "left only");
  EXPECT_EQ(Selected(), Names{"d-left.txt"}) << "the copied row stays selected";

  Select({"e-right.txt"});
  form->UpdateCommands();
  prompt.Then(Answer::OK);
  QTest::keyClick(form->ListBox, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(test::ReadFileBytes(dir / "left/e-right.txt"), "right only");

  // Plain arrows change the active side and copy nothing.
  const size_t asked = prompt.Asked().size();
  // The plain arrows must leave the number of questions as it was just counted. Right moves the
  // active side over, Left moves it back, and Shift+Right must then leave it on the left.
  QTest::keyClick(form->ListBox, Qt::Key_Right);
  EXPECT_EQ(ActiveSide, TSide::Right);
  // The header of the active side is the one with the highlight colour as its background.
  EXPECT_TRUE(form->Header2->palette().color(QPalette::Window) ==
              QApplication::palette().color(QPalette::Highlight));
  QTest::keyClick(form->ListBox, Qt::Key_Left);
  EXPECT_EQ(ActiveSide, TSide::Left);
  QTest::keyClick(form->ListBox, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(ActiveSide, TSide::Left) << "another modifier makes the arrows do nothing";
  EXPECT_EQ(prompt.Asked().size(), asked);
}

TEST_F(MainCommandsTest, CopyUnderMismatchesOnlyKeepsTheRemainingRowsSelected) {
  form->ShowFilter1[1]->trigger();
  // Switched off so that the check further down can show that the overwritten a-newer.txt leaves
  // no backup; BackupSwitchFollowsTheCheckMark covers the other setting.
  form->MakeBackups1->setChecked(false);
  Select({"a-newer.txt", "b-older.txt", "f-sametime.txt"});
  // The copy confirmation, then keep the newer right file of b-older.
  prompt.Then(Answer::OK).Then(Answer::No);
  form->CopyRightBtn->click();
  // Three rows lead to two questions: the confirmation and one warning. a-newer.txt is newer on
  // the side it is copied from and f-sametime.txt has equal times, so of the three b-older.txt
  // alone needs to be asked about.
  EXPECT_EQ(prompt.Texts().size(), 2u);
  EXPECT_EQ(prompt.Asked()[1].dialog, "CopyWarning");
  EXPECT_EQ(Rows(), (Names{"sub", "b-older.txt", "d-left.txt", "e-right.txt"}))
      << "matching pairs leave the list";
  // b-older.txt was refused, still differs and keeps its selection. The two copied pairs match
  // now, so the filter has removed their rows and their selection with them.
  EXPECT_EQ(Selected(), Names{"b-older.txt"});
  EXPECT_EQ(test::ReadFileBytes(dir / "right/f-sametime.txt"), "size one");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "right/a-newer.~tx")));
  EXPECT_TRUE(form->ListBox->isEnabled()) << "the window is enabled again";
  EXPECT_EQ(prompt.Progress().front(), "show:Copying...");
}

TEST_F(MainCommandsTest, LongOperationsDisableTheWindowAndStopOnCancel) {
  Select({"a-newer.txt", "d-left.txt", "f-sametime.txt"});
  // One value for each time the copy lets messages through: whether the list or the menu bar was
  // enabled at that moment.
  std::vector<bool> enabled;
  int refreshes = 0;
  QObject::connect(form->Refresh1, &QAction::triggered, [&] { ++refreshes; });
  // The hook runs inside the copy, which makes it the place to act as a user who presses keys or
  // cancels during a long operation.
  prompt.onProcessMessages = [&] {
    enabled.push_back(form->ListBox->isEnabled() || form->menuBar()->isEnabled());
    // The keys are sent in the first call alone. The window is disabled by then, so F5 must not
    // reach the Refresh action, whose runs are counted in `refreshes`.
    if (enabled.size() == 1) {
      QTest::keyClick(form.get(), Qt::Key_F5);  // no command runs meanwhile
      QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
    }
    // Cancel once the second row is under way.
    for (const std::string& p : prompt.Progress())
      if (p.find("d-left.txt") != std::string::npos) CancelRequested = true;
  };
  prompt.Then(Answer::OK);
  form->CopyRightBtn->click();
  ASSERT_FALSE(enabled.empty());
  EXPECT_FALSE(enabled.front()) << "disabled while the copy runs";
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(form->ListBox->isEnabled());
  EXPECT_TRUE(form->menuBar()->isEnabled());
  // The row finished before the cancel keeps its copy and the row after it keeps its old right
  // file. The row that was under way, d-left.txt, is left unchecked.
  EXPECT_EQ(test::ReadFileBytes(dir / "right/a-newer.txt"), "left is newer");
  EXPECT_EQ(test::ReadFileBytes(dir / "right/f-sametime.txt"), "size two!") << "cancelled";
  EXPECT_EQ(prompt.Progress().back(), "hide");
}

TEST_F(MainCommandsTest, ShortcutsReachTheirCommandsFromTheList) {
  form->ListBox->setFocus();
  QTest::keyClick(form->ListBox, Qt::Key_A, Qt::ControlModifier);
  // Ctrl+A takes the folder row as well, hence seven rows for six files.
  EXPECT_EQ(Selected().size(), 7u);
  Select({"c-same.txt"});
  // A right press would set this global (RightButtonSelectsTheRowAndOffersItsCommands); here it is
  // set by hand together with the selection.
  ContextRow = RowOf("c-same.txt");
  form->UpdateCommands();
  // Cancel leaves the file its name. The recorded question is enough to show that F2 has reached
  // the rename command.
  prompt.Then(Answer::Cancel);
  QTest::keyClick(form->ListBox, Qt::Key_F2);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].dialog, "RenameDialog");
  // The file is written behind the window's back, so it can appear in the list only if F5 reads
  // the folders again.
  dir.Write("left/g-new.txt", "new");
  QTest::keyClick(form->ListBox, Qt::Key_F5);
  EXPECT_GE(RowOf("g-new.txt"), 0);
}

TEST_F(MainCommandsTest, BackupSwitchFollowsTheCheckMark) {
  // The state at the start does not matter: the first two checks compare the button with the menu
  // item after either one was used. The item is then set to a known state for the copy.
  form->MakeBackups1->trigger();
  EXPECT_EQ(form->BackupBtn->isChecked(), form->MakeBackups1->isChecked());
  form->BackupBtn->click();
  EXPECT_EQ(form->BackupBtn->isChecked(), form->MakeBackups1->isChecked());
  form->MakeBackups1->setChecked(true);
  Select({"a-newer.txt"});
  prompt.Then(Answer::OK);
  form->CopyRight1->trigger();
  EXPECT_TRUE(MakeBackups);
  // The backup lies beside the file with its extension changed from .txt to .~tx and holds the
  // right file's former content. One answer suffices, because the file copied is the newer one and
  // raises no warning.
  EXPECT_EQ(test::ReadFileBytes(dir / "right/a-newer.~tx"), "old");
}

TEST_F(MainCommandsTest, DeleteKeyRemovesTheRowAndItsSelection) {
  Select({"d-left.txt", "c-same.txt"});
  form->ListBox->setFocus();
  // The text that goes with the answer chooses the sides: with "L" the left files are deleted, so
  // c-same.txt loses its left side and stays listed as a right-only row.
  prompt.Then(Answer::Yes, "L");
  QTest::keyClick(form->ListBox, Qt::Key_Delete);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].dialog, "DeleteConfirm");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "left/d-left.txt")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "left/c-same.txt")));
  EXPECT_EQ(RowOf("d-left.txt"), -1);
  EXPECT_GE(RowOf("c-same.txt"), 0) << "its right side is still there";
  // The row of c-same.txt outlives the deletion, but its selection does not.
  EXPECT_TRUE(Selected().empty()) << ::testing::PrintToString(Selected());
}

// Answers the next visible dialog of type T with `answer` once it shows.
template <typename T>
void AnswerDialog(std::function<void(T*)> answer) {
  // Has to be armed before the call that opens the dialog: the timer fires in the event loop which
  // that dialog runs, and then polls until a visible T turns up or the wait times out. The
  // callback itself is copied into the timer; locals it refers to are still alive because the call
  // that opens the dialog returns only after it is closed.
  QTimer::singleShot(0, [answer] {
    const bool shown = QTest::qWaitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
          answer(d);
          return true;
        }
      return false;
    });
    // Without this a dialog that did not open would go unnoticed wherever the test has no later
    // check on its outcome.
    if (!shown) ADD_FAILURE() << "no " << T::staticMetaObject.className() << " was shown";
  });
}

TEST_F(MainCommandsTest, TheQtDialogsAnswerRenameAndDelete) {
  TQtPrompt qt;
  // Puts the scripted prompt back on each way out of the test, a failed assertion included. It is
  // declared after `qt` and so destroyed before it, which means that the prompt in use is not a
  // dead object at any time.
  struct Restore {
    IPrompt* previous;
    ~Restore() { SetPrompt(previous); }
  } restore{SetPrompt(&qt)};
  form->ListBox->setFocus();
  Select({"d-left.txt"});
  QString shownName;
  AnswerDialog<TRenameDlg>([&](TRenameDlg* d) {
    shownName = d->OldName->text();
    d->NewName->setText(QStringLiteral("d-renamed.txt"));
    d->OKBtn->click();
  });
  QTest::keyClick(form->ListBox, Qt::Key_F2);
  EXPECT_EQ(shownName, QStringLiteral("d-left.txt"));
  EXPECT_EQ(test::ReadFileBytes(dir / "left/d-renamed.txt"), "left only");

  Select({"d-renamed.txt"});
  bool leftChecked = false;
  AnswerDialog<TDeleteConfirm>([&](TDeleteConfirm* d) {
    // The file exists on the left alone, so the confirmation should come up with the left box
    // already ticked.
    leftChecked = d->DeleteLeft->isChecked();
    d->YesBtn->click();
  });
  QTest::keyClick(form->ListBox, Qt::Key_Delete);
  EXPECT_TRUE(leftChecked) << "only the left side has the item";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "left/d-renamed.txt")));
  EXPECT_EQ(RowOf("d-renamed.txt"), -1);
}

TEST_F(MainCommandsTest, CutoffFromAnEntryAndFromTheDialog) {
  EXPECT_EQ(form->SetCutoffTime1->text(), QStringLiteral("Set &Cutoff"));
  QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, On("b-older.txt", TSide::Left));
  form->FunctionsPopup->hide();
  EXPECT_FALSE(form->AcquireCutoff1->isVisible()) << "hidden while the cutoff is off";

  // The flag is set directly on the comparison. The popup settles its items when it is opened, so
  // it takes a second right press before the cutoff item shows.
  TreeCompare.CutoffDisabled = false;
  QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, On("b-older.txt", TSide::Left));
  form->FunctionsPopup->hide();
  ASSERT_TRUE(form->AcquireCutoff1->isVisible());
  ASSERT_TRUE(form->PopupN1->isVisible());
  form->AcquireCutoff1->trigger();
  // The press was on the left half, so the cutoff comes from the left file of the pair, whose time
  // is t0.
  EXPECT_EQ(TreeCompare.CutoffTime, TreeCompare.Display.Row(RowOf("b-older.txt"))->Left->Time);
  EXPECT_EQ(form->SetCutoffTime1->text(), QStringLiteral("Set &Cutoff (") +
                                              FromEngine(FormatFileTime(TreeCompare.CutoffTime)) +
                                              QStringLiteral(")"));
  // With the cutoff at t0, a-newer.txt stays for its left side and b-older.txt for its right side,
  // both at t0 + 100. The other files are at exactly t0, which is not later, so they go; the
  // folder row stays.
  EXPECT_EQ(Rows(), (Names{"sub", "a-newer.txt", "b-older.txt"}))
      << "rows with no side later than the cutoff are hidden";

  // A double click on the legend opens the dialog; switching the cutoff off
  // brings the rows back.
  AnswerDialog<TCutOffForm>([](TCutOffForm* d) {
    d->DisableCutoff->setChecked(true);
    d->OKBtn->click();
  });
  QTest::mouseDClick(form->LegendBox, Qt::LeftButton);
  EXPECT_TRUE(TreeCompare.CutoffDisabled);
  EXPECT_EQ(form->SetCutoffTime1->text(), QStringLiteral("Set &Cutoff"));
  EXPECT_EQ(Rows().size(), 7u);
}

TEST_F(MainCommandsTest, FindFilenameAndComparisonInfo) {
  form->ListBox->setFocus();
  QTest::keyClick(form->ListBox, Qt::Key_F, Qt::ControlModifier);
  TFindFilename* find = nullptr;
  // The find window does not hold up the key press that opens it, so the test can wait for it in
  // the open instead of arming AnswerDialog. The predicate also leaves `find` pointing at the
  // visible window.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if ((find = qobject_cast<TFindFilename*>(w)) && find->isVisible()) return true;
    return false;
  }));
  // The capital C finds c-same.txt: the search ignores case and selects the row while the name is
  // being typed.
  QTest::keyClicks(find->FilenameEdit, QStringLiteral("C-"));
  EXPECT_EQ(Selected(), Names{"c-same.txt"});
  find->close();

  QStringList counts;
  AnswerDialog<TComparisonInfo>([&](TComparisonInfo* d) {
    counts << d->MatchCount->text() << d->MismatchCount->text() << d->LeftOnlyCount->text()
           << d->RightOnlyCount->text();
    d->accept();
  });
  form->ComparisonInfo1->trigger();
  // In the order match, mismatch, left only, right only: c-same.txt; a-newer.txt, b-older.txt and
  // f-sametime.txt; d-left.txt; e-right.txt. Neither the folder sub nor the file in it, which is
  // still closed, adds to the numbers.
  EXPECT_EQ(counts, (QStringList{"1", "3", "1", "1"}));
}

TEST_F(MainCommandsTest, QuickCompareShowsItsSummaryAndRecolours) {
  form->ShowFilter1[1]->trigger();
  Select({"f-sametime.txt", "d-left.txt"});
  QString label, memo;
  bool disabledMeanwhile = false;
  // The summary window is not modal: it waits for Close once the run ends.
  QTimer poll;
  poll.setInterval(5);
  // trigger() returns after the summary has been closed, so the summary has to be looked at from a
  // timer that fires while the command is running.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TReportForm*>(w); d && d->isVisible()) {
        // The button's caption turns to "Close" when the run has ended. Until then the result is
        // not complete, so the next tick looks again.
        if (d->CancelBtn->text() != QStringLiteral("Close")) return;
        // Stopped before the click, so the callback does not examine the summary a second time.
        poll.stop();
        // The window's controls are still off; the summary's own are not.
        disabledMeanwhile = !form->ListBox->isEnabled();
        EXPECT_TRUE(d->CancelBtn->isEnabled());
        label = d->DisplayLabel->text();
        memo = d->Memo->toPlainText();
        d->CancelBtn->click();
      }
  });
  poll.start();
  PopupItem("&Quick Compare")->trigger();
  EXPECT_FALSE(label.isEmpty());
  EXPECT_TRUE(memo.contains(QStringLiteral("f-sametime.txt"))) << memo.toStdString();
  // d-left.txt has no partner to be compared with and is named in the report all the same.
  EXPECT_TRUE(memo.contains(QStringLiteral("d-left.txt"))) << memo.toStdString();
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(form->ListBox->isEnabled());
  EXPECT_EQ(TreeCompare.Display.Row(RowOf("f-sametime.txt"))->Status, TPairStatus::Mismatch);
}

TEST_F(MainCommandsTest, FolderReportAndSnapshotFromTheFileMenu) {
  // Emptied first, so that the text found afterwards can only have come from this report.
  QApplication::clipboard()->clear();
  AnswerDialog<TReportDlg>([](TReportDlg* d) {
    EXPECT_TRUE(d->PrinterBtn->isEnabled());
    d->ClipboardBtn->click();
  });
  form->Print1->trigger();
  QString report = QApplication::clipboard()->text();
  EXPECT_TRUE(report.contains(QStringLiteral("a-newer.txt"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("e-right.txt"))) << report.toStdString();

  const std::string snapshot = dir / "left.snap";
  AnswerDialog<QFileDialog>([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(snapshot));
    // accept is protected in QFileDialog, so it is called by name. Queued, it runs after this
    // callback has returned to the dialog's event loop.
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
  });
  ActiveSide = TSide::Left;
  form->Snapshot1->trigger();
  const std::string bytes = test::ReadFileBytes(snapshot);
  // The snapshot covers one tree: d-left.txt is in the left one, e-right.txt is not.
  EXPECT_NE(bytes.find("d-left.txt"), std::string::npos);
  EXPECT_EQ(bytes.find("e-right.txt"), std::string::npos) << "only the active side";
}

// A comparison leaves the working folder alone (relative paths keep their
// meaning), and the save dialogs start beside the side they are about until
// the user has saved somewhere, and there afterwards.
TEST_F(MainCommandsTest, WorkingFolderStaysAndSaveDialogsStartBesideTheSides) {
  char old[4096];
  // The working folder belongs to the whole process, so the old one is remembered here and put
  // back as soon as the comparison has been refreshed.
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  const std::string work = dir.MakeDir("work");
  ASSERT_EQ(::chdir(work.c_str()), 0);
  form->RefreshComparison();
  char now[4096];
  ASSERT_NE(::getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), work);
  ASSERT_EQ(::chdir(old), 0);

  // This global remembers where something was last saved. Left over from an earlier test, it would
  // decide where the first dialog starts.
  LastSaveFolder.clear();
  std::vector<std::string> starts;
  // Arms the answer to the next save dialog: notes the folder it starts in, then cancels for an
  // empty name or saves under the given one. `file` is captured by value because the lambda has
  // returned by the time the dialog shows.
  auto save = [&](const std::string& file) {
    AnswerDialog<QFileDialog>([&, file](QFileDialog* d) {
      starts.push_back(d->directory().absolutePath().toStdString());
      if (file.empty()) {
        QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
        return;
      }
      d->selectFile(QString::fromStdString(file));
      QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
  };
  // Two dialogs, one inside the other: the save dialog's answer is armed from within the report
  // dialog, just before the click that opens the save dialog.
  auto report = [&](const std::string& file) {
    AnswerDialog<TReportDlg>([&, file](TReportDlg* d) {
      save(file);
      d->FileBtn->click();
    });
    form->Print1->trigger();
  };
  // Five save dialogs follow. The right side's report starts in right and its snapshot in the
  // folder above; both are cancelled, which leaves nothing remembered, so the left side's two
  // reports start in left. The last snapshot starts above left again, although the second report
  // was saved to reports just before.
  ActiveSide = TSide::Right;
  report("");
  save("");
  form->Snapshot1->trigger();
  ActiveSide = TSide::Left;
  report("");
  const std::string saved = dir.MakeDir("reports");
  report(saved + "/r.prn");
  save("");
  form->Snapshot1->trigger();
  // A snapshot is proposed beside its tree, whatever was saved last.
  EXPECT_EQ(starts, (Names{dir / "right", dir.path(), dir / "left", dir / "left", dir.path()}));
  EXPECT_TRUE(platform::FileExists(saved + "/r.prn"));
}

// The File menu's patch of the two base folders, through the save dialog.
TEST_F(MainCommandsTest, SaveAsPatchWritesTheFoldersPatch) {
  const std::string saved = dir / "changes.patch";
  AnswerDialog<QFileDialog>([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(saved));
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
  });
  form->SavePatch1->trigger();
  const std::string text = test::ReadFileBytes(saved);
  // A changed file, a file missing on the right, a file new on the right, and inner.txt, whose
  // folder has not been opened in the list: the patch covers the trees and not just the visible
  // rows.
  for (const char* part :
       {"diff --git a/a-newer.txt b/a-newer.txt\n", "+++ /dev/null\n",
        "diff --git a/e-right.txt b/e-right.txt\nnew file mode 100644\n", "--- a/sub/inner.txt\t"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // A pair that matches leaves no trace in the patch.
  EXPECT_EQ(text.find("c-same.txt"), std::string::npos);
  EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(MainCommandsTest, RenameAsksForTheNameOfTheActiveSide) {
  ActiveSide = TSide::Right;
  Select({"e-right.txt"});
  ContextRow = RowOf("e-right.txt");
  form->UpdateCommands();
  ASSERT_TRUE(form->Rename1->isVisible());
  prompt.Then(Answer::OK, "renamed.txt");
  form->Rename1->trigger();
  ASSERT_EQ(prompt.Asked().size(), 1u);
  // The question carries the old name as the right side has it; the text of the answer is the new
  // name.
  EXPECT_EQ(prompt.Asked()[0].text, "e-right.txt");
  EXPECT_EQ(test::ReadFileBytes(dir / "right/renamed.txt"), "right only");
  EXPECT_GE(RowOf("renamed.txt"), 0);
  EXPECT_EQ(RowOf("e-right.txt"), -1);
}

TEST_F(MainCommandsTest, RenameLeavesNoOtherRowSelected) {
  // The folder is read again and its pairs rebuilt; a new pair in the memory
  // of the renamed one must not inherit its selection (Delete would take it).
  ActiveSide = TSide::Left;
  int n = 0;
  for (const std::string name :
       {"a-newer.txt", "b-older.txt", "c-same.txt", "d-left.txt", "f-sametime.txt"}) {
    SCOPED_TRACE(name);
    Select({name});
    ContextRow = RowOf(name);
    // Gives r0.txt to r4.txt, a fresh name in each round, so no rename meets an existing file.
    const std::string renamed = "r" + std::to_string(n++) + ".txt";
    prompt.Then(Answer::OK, renamed);
    form->Rename1->trigger();
    ASSERT_GE(RowOf(renamed), 0);
    // An empty selection passes, and so does the renamed row itself; a row of any other name is an
    // error.
    for (const std::string& s : Selected()) EXPECT_EQ(s, renamed);
  }
}

TEST_F(MainCommandsTest, OpenExpandAndCollapse) {
  form->ListBox->setFocus();
  form->ListBox->setCurrentIndex(form->Model()->index(RowOf("sub")));
  QTest::keyClick(form->ListBox, Qt::Key_Return);
  EXPECT_EQ(RowOf("inner.txt"), 1);
  // Enter closes a folder that is open, so the same key serves for both directions.
  QTest::keyClick(form->ListBox, Qt::Key_Return);
  EXPECT_EQ(RowOf("inner.txt"), -1);
  // A file pair opens in the viewer; a saved file has the pair read again.
  viewerAnswer = 1;
  SetMTime(dir / "right/c-same.txt", t0 + 500);
  QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {}, On("c-same.txt", TSide::Left));
  QTest::mouseDClick(form->ListBox->viewport(), Qt::LeftButton, {}, On("c-same.txt", TSide::Left));
  ASSERT_EQ(viewed, Names{(dir / "left/c-same.txt") + "|" + (dir / "right/c-same.txt")});
  // Size and content are still equal and the right file's time has moved by 500 seconds. The
  // status can show that only because the pair was read again when the viewer returned 1.
  EXPECT_EQ(TreeCompare.Display.Row(RowOf("c-same.txt"))->Status, TPairStatus::Mismatch);
  form->ListBox->setCurrentIndex(form->Model()->index(RowOf("e-right.txt")));
  QTest::keyClick(form->ListBox, Qt::Key_Return);
  EXPECT_EQ(viewed.back(), "|" + (dir / "right/e-right.txt")) << "an absent side is empty";

  form->ExpandBtn->click();
  EXPECT_EQ(RowOf("inner.txt"), 1);
  EXPECT_FALSE(prompt.Progress().empty());
  // Expanding reports its progress like a copy and has to take the progress display down at the
  // end.
  EXPECT_EQ(prompt.Progress().back(), "hide");
  form->CollapseAll1->trigger();
  EXPECT_EQ(RowOf("inner.txt"), -1);

  Select({"sub"});
  QTest::keyClick(form->ListBox, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(RowOf("inner.txt"), 1) << "Ctrl+Enter expands the subfolders";
}

TEST_F(MainCommandsTest, RightButtonSelectsTheRowAndOffersItsCommands) {
  Select({"a-newer.txt", "b-older.txt"});
  // On a selected row the selection stays.
  QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, On("b-older.txt", TSide::Right));
  EXPECT_EQ(ActiveSide, TSide::Right);
  EXPECT_EQ(ContextRow, RowOf("b-older.txt"));
  EXPECT_EQ(Selected(), (Names{"a-newer.txt", "b-older.txt"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->FunctionsPopup->isVisible(); }));
  form->FunctionsPopup->hide();
  // Elsewhere it moves to the row under the pointer.
  QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, On("sub", TSide::Right));
  EXPECT_EQ(Selected(), Names{"sub"});
  EXPECT_TRUE(form->NewBaseFolder->isVisible());
  form->FunctionsPopup->hide();
  // right/sub becomes the right base and the left base stays. The changed pair of folders belongs
  // to no stored session, so the name returns to "<untitled>".
  form->NewBaseFolder->trigger();
  EXPECT_EQ(CurrentSession.RightFolder, dir / "right/sub");
  EXPECT_EQ(CurrentSession.Name, "<untitled>");
  // right/sub is empty, so these are the rows of the left tree alone and e-right.txt has gone.
  EXPECT_EQ(Rows(),
            (Names{"sub", "a-newer.txt", "b-older.txt", "c-same.txt", "d-left.txt", "f-sametime.txt"}));

  // The Apps key opens the popup at the focused row on the active side.
  form->ListBox->setFocus();
  // Select also makes the row current, and the current row is where the key opens the popup.
  Select({"c-same.txt"});
  ActiveSide = TSide::Left;
  QTest::keyClick(form->ListBox, Qt::Key_Menu);
  EXPECT_EQ(ContextRow, RowOf("c-same.txt"));
  EXPECT_EQ(ActiveSide, TSide::Left);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->FunctionsPopup->isVisible(); }));
  form->FunctionsPopup->hide();
}

TEST_F(MainCommandsTest, DoubleClickOnAHeaderBrowsesForThatSidesBaseFolder) {
  QString title;
  AnswerDialog<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    // The dialog is pointed at a folder of the left tree, so that the new right base differs from
    // the folder it had.
    d->setDirectory(QString::fromStdString(dir / "left"));
    d->selectFile(QString::fromStdString(dir / "left/sub"));
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
  });
  QTest::mouseDClick(form->Header2->Text, Qt::LeftButton);
  EXPECT_EQ(title, QStringLiteral("Select Right Base Folder"));
  EXPECT_EQ(ActiveSide, TSide::Right);
  EXPECT_EQ(CurrentSession.RightFolder, dir / "left/sub");
  // inner.txt now lies at the top level of the right side, so it is listed without a folder having
  // been opened.
  EXPECT_GE(RowOf("inner.txt"), 0) << "the comparison was rebuilt";
}

// The colours of names as painted on grabbed rows, under a light and a dark
// palette with a light-blue highlight: every name stands 3:1 against its
// background, matching files and folders take the palette's text colour
// when the list font stores none, a stored font colour is kept, and a
// selected row's names take the highlight's text colour, its status kept
// visible by the spot or, without spots, a mark at the side's left end.
TEST_F(MainCommandsTest, NamesAreReadableOnEveryPaletteAndSelectedRowsKeepTheirStatus) {
  QFont font = form->ListBox->font();
  // Without antialiasing the letters consist of pixels in the exact text colour. Smoothed edges
  // would spread the count over many blends, and the commonest colour could be one of those.
  font.setStyleStrategy(QFont::NoAntialias);
  form->ListBox->setFont(font);
  form->resize(900, 500);
  // The commonest colour other than the background in a row's left half,
  // right of any spot, glyph or mark.
  auto textColour = [&](const QImage& shot, const QRect& r, const QColor& background) {
    // Counts the pixels of the strip by colour, leaving the background out, and returns the colour
    // found most often. The strip starts at x = 24 and ends just short of the middle of the row,
    // so the right side's text cannot take part.
    std::map<QRgb, int> n;
    for (int x = 24; x < r.right() / 2 - 1; ++x)
      for (int y = r.top(); y <= r.bottom(); ++y)
        if (QColor(shot.pixel(x, y)) != background) ++n[shot.pixel(x, y)];
    QRgb best = 0;
    int most = 0;
    for (auto [c, k] : n)
      if (k > most) best = c, most = k;
    return QColor(best);
  };
  struct Palette {
    const char* name;
    QPalette pal;
  } palettes[] = {{"light", test::LightPalette()}, {"dark", test::DarkPalette()}};
  for (const Palette& pl : palettes) {
    SCOPED_TRACE(pl.name);
    form->setPalette(pl.pal);
    const QColor base = pl.pal.color(QPalette::Base), text = pl.pal.color(QPalette::Text);
    const QColor highlight = pl.pal.color(QPalette::Highlight);
    for (const bool spots : {true, false}) {
      SCOPED_TRACE(spots ? "colour spots" : "no spots");
      // The settings are changed in place; the delegate holds a reference to them and uses the new
      // value the next time a row is painted.
      form->PaintSettings().ColorSpots = spots;
      Select({"a-newer.txt"});
      QApplication::processEvents();
      const QImage shot = form->ListBox->viewport()->grab().toImage();
      auto rect = [&](const char* name) {
        return form->ListBox->visualRect(form->Model()->index(RowOf(name)));
      };
      EXPECT_EQ(textColour(shot, rect("c-same.txt"), base), text) << "matching file";
      EXPECT_EQ(textColour(shot, rect("sub"), base), text) << "folder";
      const QColor orphan = textColour(shot, rect("d-left.txt"), base);
      // The colour is read back from pixels, that is, after rounding to whole channel values, so
      // the check asks for a little less than the full 3.
      EXPECT_GE(ContrastRatio(orphan, base), 2.99) << "orphan " << orphan.name().toStdString();
      // The hue alone is compared, because the lightness may have been shifted to reach the
      // contrast on this background.
      EXPECT_EQ(orphan.hue(), QColor(0, 0, 255).hue()) << "still blue";
      const QColor older = textColour(shot, rect("b-older.txt"), base);
      EXPECT_GE(ContrastRatio(older, base), 2.99) << "older " << older.name().toStdString();
      // The selected newer row.
      const QRect sel = rect("a-newer.txt");
      EXPECT_EQ(textColour(shot, sel, highlight), pl.pal.color(QPalette::HighlightedText));
      const int c = (sel.top() + sel.bottom()) / 2;
      // With spots the sample is taken inside the spot, at x = 7 and one pixel below the middle.
      // Without them it is taken at x = 1, inside the mark that is kStatusMarkWidth (2) pixels
      // wide.
      const QColor status = spots ? QColor(shot.pixel(7, c + 1)) : QColor(shot.pixel(1, c));
      EXPECT_EQ(status.hue(), QColor(255, 0, 0).hue()) << "newer: " << status.name().toStdString();
      EXPECT_NE(status, highlight);
    }
    // The legend says what the rows show.
    form->PaintSettings().ColorSpots = true;
    form->LegendBox->repaint();
    const QImage legend = form->LegendBox->grab().toImage();
    const QColor legendBase = form->LegendBox->palette().color(QPalette::Base);
    std::map<QRgb, int> n;
    // Scans a strip as wide as the word "Matching", starting at x = 22, over the full height of
    // the legend. The commonest colour in it that is not background must be the text colour the
    // rows of matching files have.
    for (int x = 22; x < 22 + form->ListBox->fontMetrics().horizontalAdvance(QStringLiteral("Matching"));
         ++x)
      for (int y = 0; y < legend.height(); ++y)
        if (QColor(legend.pixel(x, y)) != legendBase) ++n[legend.pixel(x, y)];
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(
        QColor(std::max_element(n.begin(), n.end(), [](auto& a, auto& b) { return a.second < b.second; })
                   ->first),
        text)
        << "Matching files";
    if (std::string(pl.name) == "dark" && std::getenv("QUORVA_GRAB_DIR")) {
      // The whole desktop dark, toolbar pictures included.
      const QPalette saved = QApplication::palette();
      // The application's palette is shared by the whole test program, so it is changed for this
      // one picture and put back right after it. The form then gets its dark palette once more.
      QApplication::setPalette(pl.pal);
      form->ListBox->clearSelection();
      Select({"a-newer.txt"});
      QApplication::processEvents();
      test::Grab(form.get(), QStringLiteral("folder-window-dark"));
      QApplication::setPalette(saved);
      form->setPalette(pl.pal);
    }
  }
  // A colour the user stored for the list font is kept.
  form->setPalette(test::LightPalette());
  // Red is in the low byte: 0x000080 is painted as red 0x80, green 0, blue 0, the colour expected
  // below.
  form->PaintSettings().Colors.Font = 0x000080;  // dark red
  form->ListBox->clearSelection();
  QApplication::processEvents();
  const QImage shot = form->ListBox->viewport()->grab().toImage();
  EXPECT_EQ(
      textColour(shot, form->ListBox->visualRect(form->Model()->index(RowOf("c-same.txt"))), Qt::white),
      QColor(0x80, 0, 0));
  form->PaintSettings().Colors.Font = 0;
  form->setPalette(QApplication::palette());
}

TEST_F(MainCommandsTest, LinkOpensTwoFilesOfDifferentNames) {
  // Start on the left a-newer.txt from the popup.
  QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, On("a-newer.txt", TSide::Left));
  form->FunctionsPopup->hide();
  // The colour spot of the row's left side, as painted.
  auto spot = [&](const std::string& name) {
    QRect r = form->ListBox->visualRect(form->Model()->index(RowOf(name)));
    QImage shot = form->ListBox->viewport()->grab().toImage();
    // The same point within the spot as in
    // NamesAreReadableOnEveryPaletteAndSelectedRowsKeepTheirStatus. A new picture is taken for
    // each call, so the result reflects the link's state at that moment.
    return QColor(shot.pixel(7, (r.top() + r.bottom()) / 2 + 1));
  };
  EXPECT_EQ(spot("a-newer.txt"), QColor(255, 0, 0)) << "newer";
  form->PopupLink->trigger();
  ASSERT_TRUE(form->LinkPending());
  EXPECT_EQ(spot("a-newer.txt"), QColor(0, 255, 0)) << "the link's entry shows in lime";
  // While it is pending the right button offers to complete it.
  QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, On("e-right.txt", TSide::Right));
  // While a link is pending, the right button brings up LinkPopup in place of the usual popup.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->LinkPopup->isVisible(); }));
  form->LinkPopup->hide();
  EXPECT_TRUE(form->LinkOpen1->isVisible());
  EXPECT_EQ(form->LinkOpen1->text(), QStringLiteral("Open in Viewer with \"a-newer.txt\""));

  // A folder row leaves it pending; the same entry cancels it.
  QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, On("sub", TSide::Left));
  form->LinkPopup->hide();
  form->LinkOpen1->trigger();
  EXPECT_TRUE(form->LinkPending());
  QTest::mousePress(form->ListBox->viewport(), Qt::RightButton, {}, On("a-newer.txt", TSide::Left));
  form->LinkPopup->hide();
  form->LinkOpen1->trigger();
  EXPECT_FALSE(form->LinkPending());
  // Neither the folder row nor cancelling on the link's own entry may have opened the viewer.
  EXPECT_TRUE(viewed.empty());

  // Space starts and completes; the viewer gets the first file first.
  form->ListBox->setFocus();
  Select({"b-older.txt"});
  ActiveSide = TSide::Right;
  QTest::keyClick(form->ListBox, Qt::Key_Space);
  ASSERT_TRUE(form->LinkPending());
  Select({"d-left.txt"});
  ActiveSide = TSide::Left;
  QTest::keyClick(form->ListBox, Qt::Key_Space);
  // The order is that of linking and not of the sides: b-older.txt from the right tree was linked
  // first and so takes the viewer's first place.
  EXPECT_EQ(viewed, Names{(dir / "right/b-older.txt") + "|" + (dir / "left/d-left.txt")});
  EXPECT_FALSE(form->LinkPending());

  // Cancel Link, and a link whose entry went away is over.
  Select({"c-same.txt"});
  form->Link1->trigger();
  form->CancelLink1->trigger();
  EXPECT_FALSE(form->LinkPending());
  EXPECT_EQ(spot("c-same.txt"), QColor(0, 0, 0)) << "painted normally again";
  Select({"d-left.txt"});
  form->Link1->trigger();
  prompt.Then(Answer::Yes, "L");
  form->DeleteBtn->click();
  EXPECT_FALSE(form->LinkPending()) << "the link ends with its entry";
  // Still the one pair opened with Space: a link that was cancelled or lost its entry opens
  // nothing.
  EXPECT_EQ(viewed.size(), 1u);
}

TEST_F(MainCommandsTest, LinkFollowsItsFileWhenItsFolderIsReadAgain) {
  // A rename reads the folder again and its files get new entries, which
  // may take the old ones' memory: the link must still open its own file.
  std::string renamed = "d-left.txt";
  for (const std::string first : {"a-newer.txt", "b-older.txt", "c-same.txt", "f-sametime.txt"}) {
    SCOPED_TRACE(first);
    viewed.clear();
    ActiveSide = TSide::Left;
    Select({first});
    ContextRow = RowOf(first);
    form->PopupLink->trigger();
    ASSERT_TRUE(form->LinkPending());
    // The file renamed is not the linked one. It goes back and forth between two names, so each
    // round reads the folder again while the files to be linked keep theirs.
    Select({renamed});
    ContextRow = RowOf(renamed);
    renamed = renamed == "d-left.txt" ? "d-renamed.txt" : "d-left.txt";
    prompt.Then(Answer::OK, renamed);
    form->Rename1->trigger();
    ASSERT_GE(RowOf(renamed), 0);
    ASSERT_TRUE(form->LinkPending());
    // The caption still names the linked file, although the entry it was started on has been
    // replaced by the re-read.
    EXPECT_EQ(form->LinkOpen1->text(), QString::fromStdString("Open in Viewer with \"" + first + "\""));
    ActiveSide = TSide::Right;
    Select({"e-right.txt"});
    ContextRow = RowOf("e-right.txt");
    form->LinkOpen1->trigger();
    // The path shows which file the link has really kept; an entry that merely took the old one's
    // memory would give another name here.
    EXPECT_EQ(viewed, Names{(dir / ("left/" + first)) + "|" + (dir / "right/e-right.txt")});
  }
}

TEST_F(MainCommandsTest, OpenWithOffersTheExternalApplications) {
  Select({"a-newer.txt"});
  form->UpdateCommands();
  EXPECT_FALSE(form->OpenWith1->isVisible()) << "nothing to open with";
  // The part before the equals sign is the name shown in the menu, the rest is the command. The
  // menus have to be built again before a change of this list shows in them.
  SendToList.Add("Editor=/bin/true %f");
  form->BuildOpenWithMenus();
  form->UpdateCommands();
  EXPECT_TRUE(form->OpenWith1->isVisible());
  EXPECT_TRUE(PopupItem("Open &With")->isVisible());
  EXPECT_EQ(form->OpenWith1->text(), QStringLiteral("Open &With Editor"));
  Select({"sub"});
  form->UpdateCommands();
  EXPECT_FALSE(form->OpenWith1->isVisible()) << "folders are not opened with anything";
  // The list is global, and this test itself began by expecting it to be empty, so it must not be
  // left filled for the next one.
  SendToList.Clear();
}

// The pair opened in an external application is read again when the window
// is next active, but only while a row shows it: once a re-read has dropped
// it, a pair the re-read made (perhaps in its memory) is another file.
TEST_F(MainCommandsTest, ReturnFromAnExternalApplicationReadsOnlyItsOwnPair) {
  // Twelve further pairs mean many new objects at each re-read, which makes it likelier that one
  // of them is placed where the dropped pair used to be.
  for (int i = 0; i < 12; ++i) {
    dir.Write("left/n" + std::to_string(i) + ".txt", "n");
    dir.Write("right/n" + std::to_string(i) + ".txt", "n");
  }
  form->RefreshBtnClick();
  SendToList.Add("Editor=/bin/true %f");
  form->BuildOpenWithMenus();
  form->activateWindow();
  // The window really has to be active: ActivationChange is sent for gaining and for losing
  // activation, and the window can tell the two apart only by its state.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // Sends the event directly, which stands for a return from another application without one
  // having to be started and left.
  auto returnToTheWindow = [&] {
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(form.get(), &activation);
  };
  // The size as the comparison holds it, which may be out of date against the disk; the checks
  // below rest on that difference. The left side's size is taken where there is one.
  auto size = [](const std::string& name) {
    const TEntryCompare* p = TreeCompare.Display.Row(RowOf(name));
    return p->Left ? p->Left->Size : p->Right->Size;
  };
  ActiveSide = TSide::Left;

  Select({"a-newer.txt"});
  form->OpenWithClick(QStringLiteral("Open &With Editor"));
  test::WriteFileBytes(dir / "left/a-newer.txt", "edited outside");
  returnToTheWindow();
  // "edited outside" has 14 bytes and the former content 13, so the number shows that the pair was
  // read again.
  EXPECT_EQ(size("a-newer.txt"), 14) << "its own pair is read again";

  Select({"d-left.txt"});
  form->OpenWithClick(QStringLiteral("Open &With Editor"));
  ASSERT_EQ(::unlink((dir / "left/d-left.txt").c_str()), 0);  // the application removed it
  Select({"c-same.txt"});
  ContextRow = RowOf("c-same.txt");
  prompt.Then(Answer::OK, "c-renamed.txt");
  form->Rename1->trigger();  // the folder is read again and its file pairs made anew
  ASSERT_GE(RowOf("c-renamed.txt"), 0);
  ASSERT_EQ(RowOf("d-left.txt"), -1);
  std::vector<std::pair<std::string, int64_t>> listed;
  for (const std::string& name : Rows()) {
    // sub is a folder and is not among the files rewritten here.
    if (name == "sub") continue;
    listed.emplace_back(name, size(name));
    // Rewrites the files that exist and creates none. The new content has 13 bytes, a size that
    // none of the listed files has, so reading any of these pairs again would change its recorded
    // size.
    for (const char* side : {"left/", "right/"})
      if (::access((dir / (side + name)).c_str(), F_OK) == 0)
        test::WriteFileBytes(dir / (side + name), "grown on disk");
  }
  returnToTheWindow();
  // The pair opened outside has no row left, so returning to the window must not read any of the
  // others in its place.
  for (const auto& [name, bytes] : listed) EXPECT_EQ(size(name), bytes) << name << " was read again";
  SendToList.Clear();
}

TEST_F(MainCommandsTest, TimeZonesAndModify) {
  // Opens the popup for the left side, and the offset picked afterwards ends up in LeftTimeZone.
  // With no offset set there is nothing to write into the files, so Modify is hidden.
  form->TimeZoneBtnClick(TSide::Left);
  EXPECT_FALSE(form->Modify1->isVisible());
  form->TimeZonePopup->hide();
  EXPECT_EQ(form->TimeZoneItem(12)->text(), QStringLiteral("+12:00"));
  EXPECT_EQ(form->TimeZoneItem(0)->text(), QStringLiteral("&None"));
  EXPECT_EQ(form->TimeZoneItem(-12)->text(), QStringLiteral("-12:00"));
  EXPECT_EQ(form->TimeZonePopup->actions().size(), 26);

  form->TimeZoneItem(1)->trigger();
  EXPECT_EQ(CurrentSession.LeftTimeZone, 1);
  EXPECT_TRUE(form->Header1->TimeZoneAdjust->isVisible());
  EXPECT_EQ(form->Header1->TimeZoneAdjust->text(), QStringLiteral("+1:00"));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorva Compare - \"<untitled>\""));

  form->AdjustTime1[0]->trigger();
  EXPECT_TRUE(form->Modify1->isVisible());
  form->TimeZonePopup->hide();
  // e-right.txt has no left side, so c-same.txt is the one file whose time can change.
  Select({"c-same.txt", "e-right.txt"});
  prompt.Then(Answer::Yes);
  form->Modify1->trigger();
  ASSERT_EQ(prompt.Texts(), Names{"Change actual timestamps to match display?"});
  // The offset of one hour is added to the file's real time as 3600 seconds.
  EXPECT_EQ(MTime(dir / "left/c-same.txt"), t0 + 3600);
  EXPECT_EQ(MTime(dir / "right/c-same.txt"), t0) << "only the active side moves";
  // The offset is still set, so a second run would add another hour; No must keep the time at t0 +
  // 3600.
  prompt.Then(Answer::No);
  form->Modify1->trigger();
  EXPECT_EQ(MTime(dir / "left/c-same.txt"), t0 + 3600);

  form->TimeZoneItem(0)->trigger();
  EXPECT_EQ(CurrentSession.LeftTimeZone, 0);
  EXPECT_FALSE(form->Header1->TimeZoneAdjust->isVisible());
  form->TimeZoneBtnClick(TSide::Left);
  EXPECT_FALSE(form->Modify1->isVisible());
  form->TimeZonePopup->hide();
}

TEST_F(MainCommandsTest, SortOrdersAndViewParts) {
  form->SortBy1[3]->trigger();
  EXPECT_EQ(TreeCompare.SortOrder, TSortOrder::Size);
  // The button is checked although it is hidden, so it is right from the start when the sort
  // buttons are shown.
  EXPECT_TRUE(form->SortBtn[3]->isChecked());
  EXPECT_FALSE(form->SortBy1[0]->isChecked());
  EXPECT_FALSE(form->SortBtn[3]->isVisible()) << "sort buttons are hidden by default";
  form->SortBy1[0]->trigger();
  EXPECT_EQ(Rows().front(), "sub");

  form->ShowToolbar1->trigger();
  form->ShowLegend1->trigger();
  EXPECT_FALSE(form->MainToolbar->isVisible());
  EXPECT_FALSE(form->Legend->isVisible());
  EXPECT_TRUE(form->Statusbar->isVisible());
  form->close();
  // The window writes its view settings when it is closed, so the file is read after that.
  TIniFile ini = ConfigIni();
  // Each default is the opposite of the expected value, so a setting missing from the file would
  // fail the check instead of passing by chance.
  EXPECT_FALSE(ini.ReadBool("Directory Window", "Toolbar", true));
  EXPECT_FALSE(ini.ReadBool("Directory Window", "Legend", true));
  EXPECT_TRUE(ini.ReadBool("Directory Window", "Statusbar", false));
}

TEST_F(MainCommandsTest, RecentSessionsInTheFileMenu) {
  // A stored session separates its two folders with a slash, so the slashes within the paths are
  // kept as backslashes.
  auto stored = [](std::string p) {
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  };
  std::string ini =
      "[Directory Window]\nAutoPick=0\nCutoff=0\n[Sessions]\n<untitled>=" + stored(dir / "left") + "/" +
      stored(dir / "right") + "\n";
  // Ten sessions, of which S3 alone has right/sub on the right, so that opening it can be told
  // from the others.
  for (int i = 1; i <= 10; ++i)
    ini += "S" + std::to_string(i) + "=" + stored(dir / "left") + "/" +
           stored(i == 3 ? dir / "right/sub" : dir / "right") + "\n";
  test::WriteFileBytes(cfg.IniPath(), ini);
  form.reset();
  InitializeApplication({dir / "left", dir / "right"});
  form = std::make_unique<TMainForm>();
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Model()->rowCount() > 0; }));

  auto recent = [&] {
    QStringList out;
    for (QAction* a : form->RecentSessions) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
  };
  QList<QAction*> file = form->FileMenu->actions();
  ASSERT_EQ(file.indexOf(form->RecentSessions.front()), file.indexOf(form->Exit1) + 1);
  // A separator and nine entries: the tenth session does not get an item, and "<untitled>" is left
  // out although it stands first in the file.
  EXPECT_EQ(recent(), (QStringList{"-", "&1 S1", "&2 S2", "&3 S3", "&4 S4", "&5 S5", "&6 S6", "&7 S7",
                                   "&8 S8", "&9 S9"}));
  // Index 0 is the separator, so index 3 is S3. Opening it moves it to the front of the session
  // list, and the menu is numbered anew.
  form->RecentSessions[3]->trigger();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorva Compare - \"S3\""));
  EXPECT_EQ(CurrentSession.RightFolder, dir / "right/sub");
  EXPECT_EQ(SessionList.Name(0), "S3");
  EXPECT_EQ(recent().mid(0, 4), (QStringList{"-", "&1 S3", "&2 S1", "&3 S2"}));
  EXPECT_EQ(ConfigIni().ReadString("Sessions", "S3", "").empty(), false);
  // right/sub is empty, so the rows are those of the left tree.
  EXPECT_EQ(Rows(),
            (Names{"sub", "a-newer.txt", "b-older.txt", "c-same.txt", "d-left.txt", "f-sametime.txt"}));
}

TEST_F(MainCommandsTest, TheWindowAsItLooks) {
  form->resize(900, 420);
  form->ExpandBtn->click();
  Select({"b-older.txt"});
  form->UpdateCommands();
  // Gives pending layout and paint events time to run before the picture is taken.
  QTest::qWait(20);
  // The pictures are kept for a look when QUORVA_GRAB_DIR names a folder.
  test::Grab(form.get(), QStringLiteral("quorva-commands"));
  // The toolbar's buttons carry their pictures.
  for (QToolButton* b : {form->SessionBtn, form->FilterBtn[0], form->CopyRightBtn, form->BackupBtn})
    EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
  // The menus and the popup, for a look at their captions.
  for (QMenu* m : {form->FileMenu, form->FunctionsPopup, form->TimeZonePopup}) {
    // popup() returns at once, unlike exec(), so the menu can be waited for, pictured and hidden
    // from here.
    m->popup(form->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(QTest::qWaitFor([m] { return m->isVisible(); }));
    test::Grab(m, QStringLiteral("quorva-") + m->objectName());
    m->hide();
  }
  QStringList menus;
  for (QAction* a : form->menuBar()->actions())
    if (a->isVisible()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Search", "&Display Filter", "&View", "&Help"}));
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

TEST_F(MainCommandsTest, NewCriteriaFromTheRulesDialogCompareAgain) {
  ASSERT_EQ(TreeCompare.Display.Row(RowOf("f-sametime.txt"))->Status, TPairStatus::Mismatch);
  QAction* view = ItemIn(form->menuBar()->actions(), QStringLiteral("&View"));
  ASSERT_NE(view, nullptr);
  QAction* rules = ItemIn(view->menu()->actions(), QStringLiteral("File Comparison &Rules..."));
  ASSERT_NE(rules, nullptr);
  ASSERT_NE(form->RulesBtn, nullptr);
  // The button carries the menu's own action, so text, tip and state cannot differ between the
  // two.
  EXPECT_EQ(form->RulesBtn->defaultAction(), rules);
  EXPECT_EQ(rules->toolTip(), QStringLiteral("File comparison rules"));

  // Cancel changes nothing.
  AnswerDialog<TRulesProperties>([](TRulesProperties* d) {
    d->CheckSize->setChecked(false);
    d->reject();
  });
  rules->trigger();
  EXPECT_TRUE(CurrentSession.FolderRules.CheckSize());
  EXPECT_EQ(TreeCompare.Display.Row(RowOf("f-sametime.txt"))->Status, TPairStatus::Mismatch);

  QString caption;
  AnswerDialog<TRulesProperties>([&](TRulesProperties* d) {
    caption = d->windowTitle();
    d->CheckSize->setChecked(false);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  form->RulesBtn->click();
  EXPECT_EQ(caption, QStringLiteral("File Comparison Rules - <default>"));
  EXPECT_FALSE(CurrentSession.FolderRules.CheckSize());
  // The new rules must arrive in two places: the session, which keeps them, and the criteria the
  // comparison works with.
  EXPECT_FALSE(TreeCompare.Criteria.CheckSize());
  EXPECT_EQ(TreeCompare.Display.Row(RowOf("f-sametime.txt"))->Status, TPairStatus::Match)
      << "compared again without sizes";
  // The same stored form is expected in the list of named rules and in the ini file, so the change
  // outlasts the program's run.
  const std::string value = StoredRulesValue(CurrentSession.FolderRules, CurrentSession.TextRules);
  EXPECT_EQ(NamedRules.Value("<default>"), value);
  EXPECT_EQ(ConfigIni().ReadString("Rules", "<default>", ""), value);
  EXPECT_EQ(value.rfind("f10;", 0), 0u) << value;
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// A snapshot file given beside a folder opens the window with it as a side:
// the header names it and when it was written, and its files do not open.
TEST_F(MainCommandsTest, ASnapshotSideIsNamedInTheHeaderAndItsFilesDoNotOpen) {
  TFolder base(nullptr, dir / "right");
  ReadWholeTree(&base);
  // The file has no .snap ending and is still taken for a snapshot, so the kind of a side does not
  // rest on the name.
  const std::string snap = dir.Write("right-taken", SnapshotBytes(&base));
  // Takes down the window SetUp made, in the same order as TearDown, and starts the application
  // again with other sides.
  form.reset();
  TreeCompare.SetBases("", "");
  InitializeApplication({dir / "left", snap});
  form = std::make_unique<TMainForm>();
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Model()->rowCount() > 0; }));
  EXPECT_EQ(CurrentSession.Kind.Right, TSideKind::Snapshot);
  EXPECT_EQ(CurrentSession.Kind.Left, TSideKind::Folder);
  EXPECT_EQ(Rows().size(), 7u);
  Select({"c-same.txt"});
  form->UpdateHeaders();
  const std::string header = ToEngine(form->Header2->Text->toolTip());
  // The text must begin with the file's path and the words about its writing; the time that
  // follows is left open.
  EXPECT_EQ(header.rfind(snap + " (snapshot written ", 0), 0u) << header;
  form->ListBoxDblClick();
  EXPECT_TRUE(viewed.empty());
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Texts()[0], "Cannot open " + snap +
                                   "/c-same.txt in the viewer\r\rIt is in the snapshot file " + snap +
                                   ", which holds no contents.");
  // Saving a snapshot over the file shown would keep only what was read.
  const std::string before = test::ReadFileBytes(snap);
  // Calls the writer directly, without the save dialog. The refusal comes before SaveSnapshot is
  // reached, so the file must keep its bytes, as checked at the end.
  EXPECT_FALSE(WriteSnapshotFile(TreeCompare, TSide::Left, QString::fromStdString(snap)));
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Texts()[1],
            "Cannot write the snapshot to " + snap +
                "\r\rIt is the snapshot file the right side shows, which is never changed.");
  EXPECT_EQ(test::ReadFileBytes(snap), before);
}

// Set as Base Folder on a folder of a snapshot side makes that folder of the
// snapshot the base: the side stays a snapshot, the header says so, and the
// session keeps it as it is checked and stored.
TEST_F(MainCommandsTest, ASubfolderOfASnapshotBecomesTheBase) {
  // Adds a second level below sub, so that a base can be moved down twice. It has to be written
  // before the tree is read for the snapshot.
  dir.Write("left/sub/deeper/leaf.txt", "leaf");
  TFolder base(nullptr, dir / "left");
  ReadWholeTree(&base);
  const std::string snap = dir.Write("left-taken", SnapshotBytes(&base));
  form.reset();
  TreeCompare.SetBases("", "");
  InitializeApplication({snap, dir / "left"});
  form = std::make_unique<TMainForm>();
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Model()->rowCount() > 0; }));
  // Sets the row and the side that a right press would have set, then runs the command.
  auto setBase = [&](TSide side, const std::string& name) {
    ContextRow = RowOf(name);
    ActiveSide = side;
    form->NewBaseFolderClick();
  };
  setBase(TSide::Left, "sub");
  EXPECT_EQ(CurrentSession.LeftFolder, snap + "/sub");
  EXPECT_EQ(CurrentSession.Kind.Left, TSideKind::Snapshot);
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Texts()[0];
  // The left base now holds deeper and inner.txt, the right base is still the whole left folder.
  // Their contents have no name in common, so the list is the two put together, folders first.
  EXPECT_EQ(Rows(), (Names{"deeper", "sub", "a-newer.txt", "b-older.txt", "c-same.txt", "d-left.txt",
                           "f-sametime.txt", "inner.txt"}));
  // Both bases on the same folder, one live and one taken: nothing differs.
  setBase(TSide::Right, "sub");
  EXPECT_EQ(CurrentSession.RightFolder, dir / "left/sub");
  EXPECT_EQ(CurrentSession.Kind.Right, TSideKind::Folder);
  EXPECT_EQ(Rows(), (Names{"deeper", "inner.txt"}));
  // The snapshot was taken from this very file, so the recorded entry and the live one agree.
  EXPECT_EQ(TreeCompare.Display.Row(RowOf("inner.txt"))->Status, TPairStatus::Match);
  form->ListBox->clearSelection();
  form->UpdateHeaders();
  const std::string header = ToEngine(form->Header1->Text->toolTip());
  EXPECT_EQ(header.rfind(snap + "/sub/ (snapshot written ", 0), 0u) << header;
  // Deeper still, then back through the session check a recent session runs.
  setBase(TSide::Left, "deeper");
  // leaf.txt comes from the left base, snap/sub/deeper; deeper and inner.txt come from the right
  // one, left/sub.
  EXPECT_EQ(Rows(), (Names{"deeper", "inner.txt", "leaf.txt"}));
  // The left path leads into a file and does not exist as a folder on disk; the check must accept
  // it and keep both path and kind.
  EXPECT_EQ(CurrentSession.ValidateFolders(), TFolderCheck::Ready);
  EXPECT_EQ(CurrentSession.LeftFolder, snap + "/sub/deeper");
  EXPECT_EQ(CurrentSession.Kind.Left, TSideKind::Snapshot);
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Texts()[0];
}

// A revision of a repository as the right side: the header says what it is,
// a file opens in the viewer as a private read-only copy of the revision's
// bytes, and a folder of it becomes the base inside the revision.
TEST_F(MainCommandsTest, AFileOfARevisionOpensAsAReadOnlyCopyAndItsFolderBecomesTheBase) {
  const std::string repo = dir / "right";
  // A prefix for each git command: it enters the repository, shuts out the machine's own
  // configuration and supplies the identity a commit requires, so the result does not depend on
  // where the test runs.
  const std::string git = "cd '" + repo +
                          "' && GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null "
                          "GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.com GIT_COMMITTER_NAME=t "
                          "GIT_COMMITTER_EMAIL=t@example.com git ";
  // git records no empty folders, so without a file in it sub would be missing from the revision.
  dir.Write("right/sub/inner.txt", "inner");
  ASSERT_EQ(
      std::system(
          (git + "init -q . && " + git + "add -A && " + git + "commit -q -m one >/dev/null").c_str()),
      0);
  dir.Write("right/c-same.txt", "changed since");  // the revision keeps "same"
  form.reset();
  TreeCompare.SetBases("", "");
  // The part after the at sign selects the revision to show in place of the files on disk.
  InitializeApplication({dir / "left", repo + "@HEAD"});
  form = std::make_unique<TMainForm>();
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Model()->rowCount() > 0; }));
  EXPECT_EQ(CurrentSession.Kind.Right, TSideKind::Revision);
  Select({"c-same.txt"});
  form->UpdateHeaders();
  const std::string header = ToEngine(form->Header2->Text->toolTip());
  EXPECT_NE(header.find("git commit"), std::string::npos) << header;
  test::Grab(form.get(), QStringLiteral("folder-window-revision"));
  form->ListBoxDblClick();
  ASSERT_EQ(viewed.size(), 1u) << (prompt.Asked().empty() ? "" : prompt.Texts()[0]);
  // `viewed` joins the two paths with a bar, so the part after it is the right one.
  const std::string copy = viewed[0].substr(viewed[0].find('|') + 1);
  EXPECT_EQ(viewed[0].substr(0, viewed[0].find('|')), dir / "left/c-same.txt");
  EXPECT_EQ(test::ReadFileBytes(copy), "same");
  struct stat st;
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others; none of them may be set.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ContextRow = RowOf("sub");
  ActiveSide = TSide::Right;
  form->NewBaseFolderClick();
  EXPECT_EQ(CurrentSession.Kind.Right, TSideKind::Revision);
  EXPECT_EQ(CurrentSession.RightFolder, repo + "@HEAD/sub");
  const int inner = RowOf("inner.txt");
  ASSERT_NE(inner, -1);
  // The right base is sub inside the revision, so inner.txt is there at the top level and must
  // have a right side.
  EXPECT_NE(TreeCompare.Display.Row(inner)->Right, nullptr);
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Texts()[0];
}

// Collects the texts painted on it.
class TTextRecorder : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &engine_; }
  QStringList Texts() const { return engine_.texts; }

 protected:
  // QPainter asks the device for its size and resolution. 4000 by 200 pixels leaves room for the
  // rows of 1200 pixels that the tests paint.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 4000;
      case PdmHeight: return 200;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      // Qt expects this value multiplied by its scale factor, so the plain factor stands for a
      // ratio of 1.
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 1;
    }
  }

 private:
  class TEngine : public QPaintEngine {
   public:
    // QPainter becomes active only if the engine reports success here.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Nothing but the texts is kept; the defaults of these call each other.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    // Receives text as the painter hands it over, item by item, so a test can count a name as a
    // whole string.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts.append(item.text()); }
    Type type() const override { return User; }
    QStringList texts;
  };
  // Mutable because paintEngine() is const and yet has to return a pointer through which the
  // engine can be changed.
  mutable TEngine engine_;
};

// The rows show names as the file system keeps them, and a pair whose left
// side is a link back up the tree still opens the right side's real folder.
TEST_F(MainCommandsTest, NamesAsStoredAndAFolderBesideALoopOpens) {
  dir.Write("left/README.TXT", "r");
  dir.Write("right/README.TXT", "r");
  dir.MakeDir("left/Dir");
  dir.MakeDir("left/DIR");
  // A link to the folder it lies in: following it on the left would lead back to the same files
  // without end.
  ASSERT_EQ(::symlink(".", (dir / "left/loop").c_str()), 0);
  dir.Write("right/loop/l.txt", "l");
  form->RefreshComparison();
  QStringList painted;
  for (const char* name : {"README.TXT", "Dir", "DIR"}) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    TTextRecorder device;
    QPainter p(&device);
    QStyleOptionViewItem option;
    option.initFrom(form->ListBox);
    // The row is made 1200 pixels wide, independent of the window's width, to give the names room
    // to be painted in full.
    option.rect = QRect(0, 0, 1200, form->ListBox->visualRect(form->Model()->index(row)).height());
    form->ListBox->itemDelegate()->paint(&p, option, form->Model()->index(row));
    p.end();
    painted += device.Texts();
  }
  // README.TXT exists on both sides and is painted twice. Dir and DIR exist on the left alone,
  // once each; this needs a file system that tells upper and lower case apart.
  EXPECT_EQ(painted.count(QStringLiteral("README.TXT")), 2) << painted.join(u'|').toStdString();
  EXPECT_EQ(painted.count(QStringLiteral("Dir")), 1) << painted.join(u'|').toStdString();
  EXPECT_EQ(painted.count(QStringLiteral("DIR")), 1) << painted.join(u'|').toStdString();

  Select({"loop"});
  form->ListBoxDblClick();
  // The cast relies on loop being a folder pair, which it is through the right side's real folder.
  EXPECT_TRUE(static_cast<TFolderCompare*>(TreeCompare.Display.Row(RowOf("loop")))->Expanded);
  const int l = RowOf("l.txt");
  ASSERT_GE(l, 0);
  // The left side contributes nothing below the link, so the file has a right side alone.
  EXPECT_EQ(TreeCompare.Display.Row(l)->Status, TPairStatus::RightOnly);
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Texts()[0];
}

// An archive file in a folder side opens as a folder on Enter: its members
// pair and compare like a folder's files, and its name is marked.
TEST_F(MainCommandsTest, EnterOnAnArchiveFileOpensItAsAMarkedFolder) {
  for (const char* side : {"left", "right"}) {
    // The files to be packed lie beside left and right and not inside them, so the comparison gets
    // to see the archive alone.
    const std::string src = dir / (std::string("src-") + side);
    dir.Write(std::string("src-") + side + "/one.txt", "one");
    // one.txt is the same in both archives; two.txt has 3 bytes on the left and 5 on the right,
    // enough for a mismatch by size.
    dir.Write(std::string("src-") + side + "/two.txt", side == std::string("left") ? "two" : "three");
    ASSERT_EQ(std::system(("bsdtar -cf '" + (dir / side) + "/pack.tar' -C '" + src + "' .").c_str()), 0);
  }
  form->RefreshBtnClick();
  Select({"pack.tar"});
  QTest::keyClick(form->ListBox, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf("one.txt") != -1; }));
  EXPECT_TRUE(viewed.empty());
  // The pair was a file pair before Enter and counts as a folder pair now; its row is looked up
  // again because the list has changed.
  EXPECT_TRUE(TreeCompare.Display.Row(RowOf("pack.tar"))->IsFolderPair());
  EXPECT_EQ(TreeCompare.Display.Row(RowOf("one.txt"))->Status, TPairStatus::Match);
  EXPECT_EQ(TreeCompare.Display.Row(RowOf("two.txt"))->Status, TPairStatus::Mismatch);
  const int row = RowOf("pack.tar");
  TTextRecorder device;
  QPainter p(&device);
  QStyleOptionViewItem option;
  option.initFrom(form->ListBox);
  option.rect = QRect(0, 0, 1200, form->ListBox->visualRect(form->Model()->index(row)).height());
  form->ListBox->itemDelegate()->paint(&p, option, form->Model()->index(row));
  p.end();
  test::Grab(form.get(), QStringLiteral("folder-window-archive"));
  // The archive lies on both sides, so its name with the mark is painted twice, as one string each
  // time.
  EXPECT_EQ(device.Texts().count(QStringLiteral("pack.tar [archive]")), 2)
      << device.Texts().join(u'|').toStdString();
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Texts()[0];
}

}  // namespace
}  // namespace qv::gui
