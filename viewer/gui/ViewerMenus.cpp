// The viewer's menus, toolbar and popup: which command each item runs.
#include "shell/core/Switches.h"
#include "viewer/gui/ViewerForm.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "help/gui/Help.h"
#include "shell/gui/GuiProcs.h"
#include "toolbar/gui/ButtonGlyphs.h"
#include "toolbar/gui/ToolbarControl.h"

namespace qv::gui {

// Builds the actions first and the buttons last, since a button only wraps an action that already
// exists. Most slots are small lambdas calling the form's methods, so menu, shortcut, popup and
// toolbar all reach the same code.
void TViewerForm::CreateMenus() {
  MainMenu = new QMenuBar(this);
  ViewerToolbar = new TToolbarControl(QStringLiteral("ViewerToolbar"), this);
  ViewerToolbar->resize(400, 26);  // the design: 22-pixel buttons 2 pixels in
  int x = 2;
  // Adds an item and connects it with the form as context, so the connection ends with the form.
  // An empty key leaves the item without a shortcut.
  auto act = [this](QMenu* menu, const char* text, auto slot, QKeySequence key = {}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Makes a button for an action and moves x on by its width. Through the default action, the
  // button follows the action's enabled and checked state by itself. The object name is what the
  // lookup at the end of CreateMenus goes by.
  auto button = [this, &x](QAction* a, const char* name, const char* hint) {
    a->setIcon(ButtonGlyph(QString::fromLatin1(name)));
    a->setToolTip(QString::fromLatin1(hint));
    auto* b = new QToolButton(ViewerToolbar);
    b->setObjectName(QString::fromLatin1(name));
    b->setDefaultAction(a);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(22, 22);
    // A click on the bar leaves the keyboard with the list.
    b->setFocusPolicy(Qt::NoFocus);
    b->move(x, 2);
    x += 22;
  };

  QMenu* file = MainMenu->addMenu(QStringLiteral("&File"));
  QAction* open = act(file, "&Open", [this] { OpenFileClick(); });
  SaveAct = act(
      file, "&Save...", [this] { SaveBtnClick(false); }, QKeySequence(Qt::CTRL | Qt::Key_S));
  SaveAsAct = act(file, "Save &As...", [this] { SaveBtnClick(true); });
  // triggered comes after the check mark has flipped, so isChecked gives the new state. The
  // setChecked below does not emit it and so does not write the setting.
  BackupAct =
      act(file, "&Backup Before Save", [this] { Settings.MakeBackups = BackupAct->isChecked(); });
  BackupAct->setCheckable(true);
  BackupAct->setChecked(Settings.MakeBackups);
  file->addSeparator();
  ReportAct = act(file, "Differences &Report", [this] { ReportBtnClick(); });
  SavePatchAct = act(file, "Save as &Patch...", [this] { SavePatchClick(); });
  act(file, "Comparison &Info", [this] { ShowComparisonInfo(ComparisonCounts()); });
  OpenWithAct = file->addAction(QStringLiteral("Open &With"));
  file->addSeparator();
  QAction* close = act(file, "&Close", [this] { reject(); });

  QMenu* edit = MainMenu->addMenu(QStringLiteral("&Edit"));
  // With the widget context the menu shows Ctrl+C without taking it from the whole window; the key
  // reaches the list, which copies the rows in its own key handler.
  act(
      edit, "Copy to Clipboard", [this] { CopyRowsToClipboard(); }, QKeySequence(Qt::CTRL | Qt::Key_C))
      ->setShortcutContext(Qt::WidgetShortcut);
  act(edit, "Link", [this] {
    ContextRow = CurrentItem();
    Link1Click();
  });
  edit->addSeparator();
  CopyRightAct = act(edit, "Copy &Right -->", [this] { MarkRows(leToRight); });
  CopyLeftAct = act(edit, "<-- Copy &Left", [this] { MarkRows(leToLeft); });
  DeleteLeftAct = act(edit, "Delete Left", [this] { MarkRows(leDelLeft); });
  DeleteRightAct = act(edit, "Delete Right", [this] { MarkRows(leDelRight); });
  // Undo goes the same way as the edits, as a mark of leNone.
  UndoAct = act(edit, "&Undo Edit", [this] { MarkRows(leNone); });

  // The popup shows the Edit menu's own actions, so one state serves both.
  FunctionsPopup = new QMenu(this);
  FunctionsPopup->setObjectName(QStringLiteral("FunctionsPopup"));
  FunctionsPopup->addActions({CopyRightAct, CopyLeftAct, DeleteLeftAct, DeleteRightAct, UndoAct});
  FunctionsPopup->addSeparator();
  // The menu's Link acts on the focused row, as the keyboard's Space does;
  // the popup's always has its clicked row.
  act(FunctionsPopup, "Link", [this] { Link1Click(); });
  FunctionsPopup->addAction(OpenWithAct);

  QMenu* view = MainMenu->addMenu(QStringLiteral("&View"));
  // The group is exclusive by default: checking one mode unchecks the others, which SetDisplayMode
  // relies on when it checks a single action.
  auto* modes = new QActionGroup(this);
  ShowAllAct = act(view, "Show &All", [this] { SetDisplayMode(TReportDisplay::ShowAll); });
  JustChangesAct =
      act(view, "Just &Differences", [this] { SetDisplayMode(TReportDisplay::JustChanges); });
  JustMajorChangesAct =
      act(view, "Just &Major Differences", [this] { SetDisplayMode(TReportDisplay::JustMajorChanges); });
  for (QAction* a : {ShowAllAct, JustChangesAct, JustMajorChangesAct}) {
    a->setCheckable(true);
    modes->addAction(a);
  }
  // Only sets the check mark; no slot runs and no display is built here.
  ShowAllAct->setChecked(true);
  ShowWhitespaceAct =
      act(view, "Show &Whitespace", [this] { SetShowWhitespace(ShowWhitespaceAct->isChecked()); });
  ShowWhitespaceAct->setCheckable(true);
  EncodingMenu = view->addMenu(QStringLiteral("&Encoding Without a Mark"));
  auto* encodings = new QActionGroup(this);
  auto addEncoding = [&](const QString& text, TTextEncoding e) {
    QAction* a = EncodingMenu->addAction(text);
    a->setCheckable(true);
    a->setChecked(e == chosenEncoding_);
    // The number SetChosenEncoding compares with when it moves the check mark.
    a->setData(static_cast<int>(e));
    encodings->addAction(a);
    // e is captured by value because the slot outlives this call, unlike the outer lambda, which
    // may take its surroundings by reference.
    connect(a, &QAction::triggered, this, [this, e] { SetChosenEncoding(e); });
  };
  addEncoding(QStringLiteral("&Bytes"), TTextEncoding::Bytes);
  for (TTextEncoding e : kChosenEncodings) addEncoding(QString::fromLatin1(EncodingName(e)), e);
  view->addSeparator();
  // PageStep is asked at each click, so the step follows the window's present width.
  QAction* scrollLeft = act(view, "Scroll &Left", [this] { ScrollLeft(PageStep()); });
  QAction* scrollRight = act(view, "Scroll &Right", [this] { ScrollRight(PageStep()); });
  view->addSeparator();
  ToolbarAct = act(view, "&Toolbar", [this] {
    Settings.Toolbar = ToolbarAct->isChecked();
    ViewerToolbar->setVisible(Settings.Toolbar);
  });
  StatusbarAct = act(view, "&Statusbar", [this] {
    Settings.Statusbar = StatusbarAct->isChecked();
    StatusBar->setVisible(Settings.Statusbar);
  });
  act(view, "Configure T&oolbar...", [this] { ViewerToolbar->Configure(); });
  for (QAction* a : {ToolbarAct, StatusbarAct}) a->setCheckable(true);
  // These set the check marks from the settings but neither show nor hide the bars; that happens
  // in the slots above, when the user clicks.
  ToolbarAct->setChecked(Settings.Toolbar);
  StatusbarAct->setChecked(Settings.Statusbar);
  view->addSeparator();
  ViewerOptionsAct = act(view, "&Viewer Options...", [this] { SetPropertiesBtnClick(); });
  RulesAct = act(view, "File Comparison &Rules...", [this] { RulesBtnClick(); });

  QMenu* search = MainMenu->addMenu(QStringLiteral("&Search"));
  QAction* next = act(
      search, "&Next Difference", [this] { NextBtnClick(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
  QAction* prev = act(
      search, "&Previous Difference", [this] { PrevBtnClick(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* go = act(
      search, "&Go To Line...", [this] { GoToBtnClick(); }, QKeySequence(Qt::CTRL | Qt::Key_G));
  QAction* find = act(
      search, "&Find...", [this] { FindBtnClick(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
  QAction* again = act(
      search, "Find &Again", [this] { FindDialogFind(); }, QKeySequence(Qt::Key_F3));
  FindPreviousAct = act(
      search, "Find Pre&vious", [this] { FindText(true); }, QKeySequence(Qt::SHIFT | Qt::Key_F3));
  search->addSeparator();
  QAction* refresh = act(
      search, "Refresh", [this] { RefreshBtnClick(); }, QKeySequence(Qt::Key_F5));

  QMenu* help = MainMenu->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&Help Topics"), this, [this] { ShowHelpContents(this); });
  help->addSeparator();
  help->addAction(QStringLiteral("&About"), this, [this] { ShowAboutBox(this); });

  button(SaveAct, "SaveBtn", "Save");
  button(ReportAct, "ReportBtn", "Produce differences report");
  // Half a button's width as a gap between groups: Save stands at 2 and Report at 24, x is then
  // 46, and Show all stands at 57.
  x += 11;
  button(ShowAllAct, "ShowAllBtn", "Show all");
  button(JustChangesAct, "JustChangesBtn", "Just differences");
  button(JustMajorChangesAct, "JustMajorChangesBtn", "Just major differences");
  button(ShowWhitespaceAct, "ShowWhitespaceBtn", "Show whitespace");
  x += 11;
  button(prev, "PrevBtn", "Previous difference");
  button(next, "NextBtn", "Next difference");
  button(go, "GoToBtn", "Go to line");
  button(find, "FindBtn", "Find");
  button(again, "FindAgainBtn", "Find again");
  button(refresh, "RefreshBtn", "Refresh");
  button(RulesAct, "RulesBtn", "File comparison rules");
  button(ViewerOptionsAct, "SetPropertiesBtn", "Options");
  // Hidden in the design; Toolbar Properties can put them on the bar.
  const int designEnd = x;
  button(open, "OpenBtn", "Open file");
  button(scrollLeft, "ShiftLeftBtn", "Scroll left");
  button(scrollRight, "ShiftRightBtn", "Scroll right");
  button(close, "CloseBtn", "Close");
  // button() has set these four side by side past the end. They are all moved to designEnd, which
  // is 332 with the fourteen buttons and two gaps before it, and hidden, so lying on one spot does
  // no harm.
  for (const char* name : {"OpenBtn", "ShiftLeftBtn", "ShiftRightBtn", "CloseBtn"}) {
    auto* b = ViewerToolbar->findChild<QToolButton*>(QString::fromLatin1(name));
    b->move(designEnd, 2);
    b->hide();
  }
  // Called last, when every button exists with its name, place and visibility set.
  ViewerToolbar->Loaded();
}

// popup() returns at once without waiting for a choice, so callers set ContextRow beforehand and
// must leave it alone after the call.
void TViewerForm::ShowPopup(const QPoint& globalPos) { FunctionsPopup->popup(globalPos); }

}  // namespace qv::gui
