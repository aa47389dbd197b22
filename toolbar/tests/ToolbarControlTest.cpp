/*
 * Tests the toolbar, its dock and its properties dialog together, through real widgets and a
 * configuration file in a test directory. TWindow builds a bar with a known design and calls
 * Loaded(), so a test that needs a stored layout writes the file before it creates the window.
 * Results are compared as the text Shown() makes of the visible buttons and as the item texts of
 * the dialog's lists. Tests that open the dialog through Configure() queue their clicks
 * beforehand, as that call blocks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "cli/core/Startup.h"
#include "fileops/tests/DialogTestSupport.h"
#include "shell/core/IniFile.h"
#include "shell/core/Switches.h"
#include "shell/testsupport/TempDir.h"
#include "toolbar/gui/ToolbarConfig.h"
#include "toolbar/gui/ToolbarControl.h"

namespace qv::gui {
namespace {

// A window with a bar designed as the folder window's: 22-pixel buttons 2
// pixels in, a gap of one button after the first, the last hidden.
struct TWindow {
  // Owns the bar, the dock and the body through Qt's parent links; the pointers below are just for
  // access.
  QWidget Window;
  TToolbarControl* Bar;
  QWidget* Body;

  TWindow() {
    Bar = new TToolbarControl(QStringLiteral("MainToolbar"), &Window);
    // 26 is the thickness Loaded() captures: a 22-pixel button with 2 pixels on either side.
    Bar->resize(300, 26);
    const char* const names[][2] = {
        {"SessionBtn", "Session settings"}, {"ShowAnyBtn", "Show any files"}, {"PrintBtn", "Print"}};
    // The first button ends at 24 and the second starts at 46, so the gap is 22 pixels, two
    // spacers of 11. The third shares the first one's place, which does not matter while it is
    // hidden.
    const int x[] = {2, 46, 2};
    for (int i = 0; i < 3; ++i) {
      auto* b = new QToolButton(Bar);
      b->setObjectName(QString::fromLatin1(names[i][0]));
      b->setToolTip(QString::fromLatin1(names[i][1]));
      b->setFixedSize(22, 22);
      b->move(x[i], 2);
      if (i == 2) b->hide();
    }
    // Comes after the buttons are placed and hidden, because their present state is taken as the
    // design.
    Bar->Loaded();
    Body = new QWidget;
    auto* dock = new TToolbarDock(Bar, Body, &Window);
    dock->resize(400, 300);
    Window.resize(400, 300);
  }
  QToolButton* Button(const char* name) const {
    return Bar->findChild<QToolButton*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  }
  // Visible buttons as name@x,y.
  std::string Shown() const {
    // Buttons come in child order, not in order of position, so the text can list a button at 44
    // before one at 11.
    std::string out;
    for (QToolButton* b : Bar->Buttons())
      if (b->isVisibleTo(Bar))
        out += b->objectName().toStdString() + "@" + std::to_string(b->x()) + "," +
               std::to_string(b->y()) + " ";
    return out;
  }
};

std::vector<std::string> Texts(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

class ToolbarControlTest : public ::testing::Test {
 protected:
  // googletest makes a new fixture for each test, so a layout saved by one is not read by another.
  test::ScopedConfigDir cfg;
};

TEST_F(ToolbarControlTest, WithoutASectionTheDesignStays) {
  TWindow w;
  EXPECT_EQ(w.Bar->Align(), kAlignTop);
  EXPECT_EQ(w.Shown(), "SessionBtn@2,2 ShowAnyBtn@46,2 ");
  // Even without a section Loaded() calls SetLayout, which fixes the height.
  EXPECT_EQ(w.Bar->height(), 26);
}

TEST_F(ToolbarControlTest, StoredLeftBarIsDockedLeftWithButtonsTopToBottom) {
  // An unknown button is ignored; a button without a key is hidden.
  test::WriteFileBytes(cfg.IniPath(),
                       "[MainToolbar]\nAlign=3\nprintbtn=0\nShowAnyBtn=22\nNoSuchBtn=4\n");
  TWindow w;
  w.Window.show();
  // The grid gives the bar and the body their geometry once the window is shown and its events are
  // handled; the checks below depend on it.
  QApplication::processEvents();
  EXPECT_EQ(w.Bar->Align(), kAlignLeft);
  // On a left bar the stored number is y, and x is the design's offset of 2. The key printbtn
  // places PrintBtn although its case differs.
  EXPECT_EQ(w.Shown(), "ShowAnyBtn@2,22 PrintBtn@2,0 ");
  EXPECT_EQ(w.Bar->width(), 26);
  EXPECT_EQ(w.Bar->geometry().left(), 0);
  EXPECT_EQ(w.Body->geometry().left(), 26);
  EXPECT_EQ(w.Bar->height(), w.Body->height());
  test::Grab(&w.Window, QStringLiteral("toolbar-left"));
}

TEST_F(ToolbarControlTest, SectionWithoutAlignIsATopBar) {
  test::WriteFileBytes(cfg.IniPath(), "[MainToolbar]\nSessionBtn=30\n");
  TWindow w;
  EXPECT_EQ(w.Bar->Align(), kAlignTop);
  // The stored 30 replaces the designed 2 along the bar, while the offset across it stays 2.
  EXPECT_EQ(w.Shown(), "SessionBtn@30,2 ");
}

TEST_F(ToolbarControlTest, DialogDragsAppliesAndIsReadBackByTheNextWindow) {
  TWindow w;
  TToolbarConfig dialog(w.Bar);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Toolbar Properties"));
  EXPECT_TRUE(dialog.AlignmentChoice[0]->isChecked());
  EXPECT_EQ(Texts(dialog.ListBox1),
            (std::vector<std::string>{"Session settings", "spacer", "spacer", "Show any files"}));
  // The available list starts with a spacer, so the first hidden button is at row 1.
  EXPECT_EQ(Texts(dialog.ListBox2), (std::vector<std::string>{"spacer", "Print"}));
  // Spacer items are half a button high.
  EXPECT_EQ(dialog.ListBox1->visualItemRect(dialog.ListBox1->item(1)).height(), 11 + 2);
  EXPECT_EQ(dialog.ListBox1->visualItemRect(dialog.ListBox1->item(0)).height(), 22 + 2);

  // Refused: a button onto the available spacer; the available spacer moved.
  dialog.ListBox1->setCurrentRow(0);
  EXPECT_FALSE(dialog.Drop(kOnBar, kAvailable, 0));
  dialog.ListBox2->setCurrentRow(0);
  EXPECT_FALSE(dialog.Drop(kAvailable, kAvailable, 2));
  // The spacer dragged in stays available; one dragged out is gone.
  EXPECT_TRUE(dialog.Drop(kAvailable, kOnBar, 0));
  EXPECT_EQ(dialog.ListBox1->currentRow(), 0);
  EXPECT_EQ(Texts(dialog.ListBox2), (std::vector<std::string>{"spacer", "Print"}));
  // The bar list now has five items: spacer, Session settings, spacer, spacer, Show any files. Row
  // 2 is the first of the two spacers in the gap.
  dialog.ListBox1->setCurrentRow(2);
  EXPECT_TRUE(dialog.Drop(kOnBar, kAvailable, 2));
  EXPECT_EQ(Texts(dialog.ListBox1),
            (std::vector<std::string>{"spacer", "Session settings", "spacer", "Show any files"}));
  // Print onto the bar's end, then a left bar.
  dialog.ListBox2->setCurrentRow(1);
  // The bar list has four items, so 4 is the place after the last.
  EXPECT_TRUE(dialog.Drop(kAvailable, kOnBar, 4));
  dialog.AlignmentChoice[2]->setChecked(true);
  QTest::mouseClick(dialog.ApplyBtn, Qt::LeftButton);
  EXPECT_EQ(w.Bar->Align(), kAlignLeft);
  // The leading spacer puts Session settings at 11; it ends at 33, one spacer later comes 44, and
  // Print follows directly at 66. These run along y now that the bar is on the left.
  EXPECT_EQ(w.Shown(), "SessionBtn@2,11 ShowAnyBtn@2,44 PrintBtn@2,66 ");
  EXPECT_EQ(w.Bar->width(), 26);
  test::Grab(&dialog, QStringLiteral("toolbar-properties"));

  TIniFile ini = ConfigIni();
  // Spacers get no keys of their own; they survive as gaps between the stored positions.
  EXPECT_EQ(ini.ReadSection("MainToolbar"),
            (std::vector<std::string>{"Align", "SessionBtn", "ShowAnyBtn", "PrintBtn"}));
  // A second window on the same file shows that the layout comes back from storage and not from
  // the first bar.
  TWindow next;
  EXPECT_EQ(next.Bar->Align(), kAlignLeft);
  EXPECT_EQ(next.Shown(), w.Shown());
}

TEST_F(ToolbarControlTest, ResetDefaultsBringsTheDesignBackAndErasesTheSection) {
  // The second section is there to show that a reset erases the bar's section alone.
  test::WriteFileBytes(cfg.IniPath(), "[MainToolbar]\nAlign=2\nPrintBtn=0\n[Other]\nA=1\n");
  TWindow w;
  ASSERT_EQ(w.Shown(), "PrintBtn@0,2 ");
  // Queued before Configure(), whose exec() blocks; the timer fires inside the dialog's own event
  // loop, when the dialog is the active modal widget.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TToolbarConfig*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->DefaultBtn, Qt::LeftButton);
  });
  w.Bar->Configure();
  EXPECT_EQ(w.Bar->Align(), kAlignTop);
  EXPECT_EQ(w.Shown(), "SessionBtn@2,2 ShowAnyBtn@46,2 ");
  TIniFile ini = ConfigIni();
  EXPECT_FALSE(ini.SectionExists("MainToolbar"));
  EXPECT_EQ(ini.ReadString("Other", "A", ""), "1");
}

TEST_F(ToolbarControlTest, CancelKeepsWhatApplyDid) {
  TWindow w;
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TToolbarConfig*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->AlignmentChoice[1]->setChecked(true);
    QTest::mouseClick(d->ApplyBtn, Qt::LeftButton);
    // reject() closes the dialog without undoing the Apply before it, so the bar stays at the
    // bottom.
    QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
  });
  w.Bar->Configure();
  EXPECT_EQ(w.Bar->Align(), kAlignBottom);
  // Reads the file afresh with a default of 0, so a missing key could not pass for the bottom
  // side.
  EXPECT_EQ(ConfigIni().ReadInteger("MainToolbar", "Align", 0), kAlignBottom);
}

TEST_F(ToolbarControlTest, FlatButtonsFollowTheSetting) {
  TWindow w;
  FlatButtons = false;
  ApplyFlatButtons(w.Bar);
  EXPECT_FALSE(w.Button("SessionBtn")->autoRaise());
  FlatButtons = true;
  ApplyFlatButtons(w.Bar);
  // PrintBtn is hidden in the design; the flag reaches it because the children are walked without
  // regard to visibility.
  EXPECT_TRUE(w.Button("PrintBtn")->autoRaise());
}

TEST_F(ToolbarControlTest, RightButtonOpensThePopupWithConfigure) {
  TWindow w;
  w.Window.show();
  // Takes the position twice, in the bar's coordinates and on the screen; the popup opens at the
  // second.
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(200, 10), w.Bar->mapToGlobal(QPoint(200, 10)));
  QApplication::sendEvent(w.Bar, &e);
  // popup() returns at once, so the open menu can be examined here and has to be hidden by the
  // test.
  ASSERT_TRUE(w.Bar->ToolbarPopup->isVisible());
  ASSERT_EQ(w.Bar->ToolbarPopup->actions().size(), 1);
  EXPECT_EQ(w.Bar->ToolbarPopup->actions()[0]->text(), QStringLiteral("Configure Toolbar..."));
  w.Bar->ToolbarPopup->hide();
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// The keyboard does what dragging does: Insert, Delete, Ctrl+Up, Ctrl+Down.
TEST_F(ToolbarControlTest, KeysAddRemoveAndReorderTheButtons) {
  TWindow w;
  TToolbarConfig dialog(w.Bar);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  // The focus check near the end needs an active window, as focusWidget() is null without one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // Print from the available list onto the bar's end.
  dialog.ListBox2->setFocus();
  dialog.ListBox2->setCurrentRow(1);
  // With no current item in the bar list, Insert appends.
  dialog.ListBox1->setCurrentRow(-1);
  QTest::keyClick(dialog.ListBox2, Qt::Key_Insert);
  EXPECT_EQ(Texts(dialog.ListBox1), (std::vector<std::string>{"Session settings", "spacer", "spacer",
                                                              "Show any files", "Print"}));
  EXPECT_EQ(Texts(dialog.ListBox2), (std::vector<std::string>{"spacer"}));
  // A spacer before the bar's current item; the available one stays.
  dialog.ListBox1->setCurrentRow(0);
  // The new spacer lands at row 0 and the current row becomes 1, still Session settings.
  QTest::keyClick(dialog.ListBox2, Qt::Key_Insert);
  EXPECT_EQ(Texts(dialog.ListBox1).front(), "spacer");
  EXPECT_EQ(Texts(dialog.ListBox2), (std::vector<std::string>{"spacer"}));
  // Reordering on the bar: Print up twice, Session settings down.
  dialog.ListBox1->setFocus();
  // The bar list has six items by now, and Print is the last.
  dialog.ListBox1->setCurrentRow(5);
  QTest::keyClick(dialog.ListBox1, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(dialog.ListBox1, Qt::Key_Up, Qt::ControlModifier);
  // The current row follows the moved item, 5 to 4 to 3, which is why the second key press moved
  // Print again.
  EXPECT_EQ(dialog.ListBox1->currentRow(), 3);
  dialog.ListBox1->setCurrentRow(1);
  QTest::keyClick(dialog.ListBox1, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Texts(dialog.ListBox1), (std::vector<std::string>{"spacer", "spacer", "Session settings",
                                                              "Print", "spacer", "Show any files"}));
  // Off the bar: a button goes to the available list, a spacer is gone.
  dialog.ListBox1->setCurrentRow(2);
  QTest::keyClick(dialog.ListBox1, Qt::Key_Delete);
  dialog.ListBox1->setCurrentRow(0);
  QTest::keyClick(dialog.ListBox1, Qt::Key_Delete);
  // Deleting Session settings and then the first spacer leaves four of the six items; the
  // available list gains the button alone.
  EXPECT_EQ(Texts(dialog.ListBox1),
            (std::vector<std::string>{"spacer", "Print", "spacer", "Show any files"}));
  EXPECT_EQ(Texts(dialog.ListBox2), (std::vector<std::string>{"spacer", "Session settings"}));
  // Refilling the lists has not taken the focus away, so a keyboard user can go on.
  EXPECT_EQ(QApplication::focusWidget(), dialog.ListBox1);
  // Space clicks the button, and OK applies the lists before it closes the dialog.
  QTest::keyClick(dialog.OKBtn, Qt::Key_Space);
  // The list spacer, Print, spacer, Show any files gives Print 11 to 33, then 11 pixels of gap,
  // then Show any files at 44.
  EXPECT_EQ(w.Shown(), "ShowAnyBtn@44,2 PrintBtn@11,2 ");  // in child order
  EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("KeysHint"))->text().isEmpty());
}

}  // namespace
}  // namespace qv::gui
