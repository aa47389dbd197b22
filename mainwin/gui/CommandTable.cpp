// The folder window's command table: one action per command, with its
// caption, shortcut, toolbar button and handler, and the menu bar, the popups
// and the toolbar row laid out from those actions. A command shown in several
// places is the same action in each, so its state is set once and shows the
// same everywhere.
#include <QActionEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "help/gui/Help.h"
#include "mainwin/gui/ComparisonInfo.h"
#include "mainwin/gui/FindFilename.h"
#include "mainwin/gui/MainForm.h"
#include "mainwin/gui/SnapshotCmd.h"
#include "options/gui/MainProperties.h"
#include "report/gui/ReportDlg.h"
#include "shell/core/Globals.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "toolbar/gui/ButtonGlyphs.h"

namespace qv::gui {

namespace {

using F = TMainForm;

// The member of the form that holds a command's action or button.
template <auto Member>
auto& Slot(F& f) {
  // Returns a reference to the member itself, not a copy of the pointer, which is what lets
  // CreateCommands store a new action or button through it. Naming the member as a template
  // argument turns each slot into a plain function that the constant table can hold without having
  // a form yet.
  return f.*Member;
}
template <auto Member, int Index>
auto& Slot(F& f) {
  // The same for one element of an array member, such as a filter or a sort order; the index is
  // fixed when compiling.
  return (f.*Member)[Index];
}

// None makes an action that cannot be checked; Off and On make a checkable one and give its first
// state.
enum class TCheck : unsigned char { None, Off, On };

// One row of the table, read once by CreateCommands. The rows know no particular form: Action,
// Handler and ButtonSlot are plain function pointers that get the form as their argument, so a
// handler written as a lambda in the table cannot capture anything.
struct TCommand {
  QAction*& (*Action)(F&);
  const char* Caption;  // with its accelerator
  void (*Handler)(F&);  // null for Open With, whose items are built from the lists
  QKeyCombination Shortcut = {};
  TCheck Check = TCheck::None;   // a check mark, and whether it is set at start
  // A row that names a button must give ButtonSlot and Hint as well, because CreateCommands uses
  // both as soon as Button is set. A row without one leaves all three null.
  const char* Button = nullptr;  // the toolbar button, named after its picture
  QToolButton*& (*ButtonSlot)(F&) = nullptr;
  const char* Hint = nullptr;  // the button's
};

constexpr TCheck kOff = TCheck::Off, kOn = TCheck::On, kPlain = TCheck::None;

// Every command of the window but the time-zone offsets and the recent
// sessions, which are made from their lists; in the order of the menus.
// clang-format off
const TCommand kCommands[] = {
    // File
    {Slot<&F::SessionSettings1>, "&Session Settings...", [](F& f) { f.SessionBtnClick(); },
     Qt::CTRL | Qt::Key_S, kPlain, "SessionBtn", Slot<&F::SessionBtn>, "Session settings"},
    {Slot<&F::OpenInViewer1>, "&Open in Viewer", [](F& f) { f.ListBoxDblClick(); }},
    {Slot<&F::OpenWith1>, "Open &With", nullptr},
    {Slot<&F::Link1>, "Lin&k", [](F& f) { f.Link1Click(); }},
    {Slot<&F::QuickCompare1>, "&Quick Compare", [](F& f) { f.QuickCompareClick(); }, {}, kPlain,
     "QuickCompareBtn", Slot<&F::QuickCompareBtn>, "Quick compare"},
    {Slot<&F::CopyRight1>, "Copy &Right -->", [](F& f) { f.CopyBtnClick(TSide::Left); }, {}, kPlain,
     "CopyRightBtn", Slot<&F::CopyRightBtn>, "Copy to right"},
    {Slot<&F::CopyLeft1>, "<-- Copy &Left", [](F& f) { f.CopyBtnClick(TSide::Right); }, {}, kPlain,
     "CopyLeftBtn", Slot<&F::CopyLeftBtn>, "Copy to left"},
    {Slot<&F::Delete1>, "&Delete...", [](F& f) { f.DeleteBtnClick(); }, {}, kPlain,
     "DeleteBtn", Slot<&F::DeleteBtn>, "Delete"},
    {Slot<&F::Rename1>, "Rena&me...", [](F& f) { f.RenameClick(); }, Qt::Key_F2},
    {Slot<&F::MakeBackups1>, "&Backup Files Before Copy", [](F& f) { f.UpdateCommands(); }, {},
     kOn, "BackupBtn", Slot<&F::BackupBtn>, "Backup files before copy"},
    {Slot<&F::Print1>, "&Print...", [](F& f) { f.PrintBtnClick(); }, {}, kPlain,
     "PrintBtn", Slot<&F::PrintBtn>, "Report"},
    {Slot<&F::ComparisonInfo1>, "Comparison &Info",
     [](F& f) { ShowComparisonInfo(&f, TreeCompare); }},
    {Slot<&F::Snapshot1>, "Save Snapshot",
     [](F& f) { ExecuteSaveSnapshot(&f, TreeCompare, ActiveSide); }},
    {Slot<&F::SavePatch1>, "Save as &Patch...",
     [](F& f) { ExecuteSaveFolderPatch(&f, TreeCompare); }},
    {Slot<&F::Exit1>, "E&xit", [](F& f) { f.close(); }, {}, kPlain, "CloseBtn",
     Slot<&F::CloseBtn>, "Exit program"},
    // Edit
    {Slot<&F::SelectAll1>, "&Select All", [](F& f) { f.SelectAllClick(); }, Qt::CTRL | Qt::Key_A,
     kPlain, "SelectAllBtn", Slot<&F::SelectAllBtn>, "Select all"},
    {Slot<&F::SelectNewer1>, "Select &Newer", [](F& f) { f.SelectNewerBtnClick(); }, {}, kPlain,
     "SelectNewerBtn", Slot<&F::SelectNewerBtn>, "Select newer"},
    {Slot<&F::AdjustTime1, 0>, "Adjust &Left Time Zone", [](F& f) { f.TimeZoneBtnClick(TSide::Left); }},
    {Slot<&F::AdjustTime1, 1>, "Adjust &Right Time Zone", [](F& f) { f.TimeZoneBtnClick(TSide::Right); }},
    // Search
    {Slot<&F::FindFilename1>, "&Find Filename",
     [](F& f) { ShowFindFilename(f.ListBox, TreeCompare); }, Qt::CTRL | Qt::Key_F},
    // Display Filter: the checked item is the filter shown; its handler
    // clears the other items, as with the sort orders.
    {Slot<&F::ShowFilter1, 0>, "Show &Any Files", [](F& f) { f.ShowFilterClick(0); }, {}, kOn,
     "ShowAnyBtn", Slot<&F::FilterBtn, 0>, "Show any files"},
    {Slot<&F::ShowFilter1, 1>, "Show Mismatched &Files", [](F& f) { f.ShowFilterClick(1); }, {},
     kOff, "ShowMismatchesBtn", Slot<&F::FilterBtn, 1>, "Only show mismatched files"},
    {Slot<&F::ShowFilter1, 2>, "Show &Matching Files", [](F& f) { f.ShowFilterClick(2); }, {},
     kOff, "ShowMatchesBtn", Slot<&F::FilterBtn, 2>, "Only show matching files"},
    {Slot<&F::ShowFilter1, 3>, "Show &Double Sides", [](F& f) { f.ShowFilterClick(3); }, {},
     kOff, "ShowDoublesBtn", Slot<&F::FilterBtn, 3>, "Only show files on both sides"},
    {Slot<&F::ShowFilter1, 4>, "Show Mismatched Do&uble Sides",
     [](F& f) { f.ShowFilterClick(4); }, {}, kOff, "ShowMismatchedDoublesBtn",
     Slot<&F::FilterBtn, 4>, "Only show mismatched files on both sides"},
    {Slot<&F::ShowFilter1, 5>, "Show &Single Sides", [](F& f) { f.ShowFilterClick(5); }, {},
     kOff, "ShowSinglesBtn", Slot<&F::FilterBtn, 5>,
     "Only show files on one side and not the other"},
    {Slot<&F::ShowFilter1, 6>, "Show Left Side &Older Files",
     [](F& f) { f.ShowFilterClick(6); }, {}, kOff, "ShowOlderBtn",
     Slot<&F::FilterBtn, 6>, "Only show left side older files"},
    {Slot<&F::ShowFilter1, 7>, "Show Left Side &Newer Files",
     [](F& f) { f.ShowFilterClick(7); }, {}, kOff, "ShowNewerBtn",
     Slot<&F::FilterBtn, 7>, "Only show left side newer files"},
    {Slot<&F::SetCutoffTime1>, "Set &Cutoff Date, Time", [](F& f) { f.SetCutoffTimeClick(); }},
    // View
    {Slot<&F::ShowToolbar1>, "&Toolbar", [](F& f) { f.ShowPartClick(); }, {}, kOn},
    {Slot<&F::ShowStatusbar1>, "&Statusbar", [](F& f) { f.ShowPartClick(); }, {}, kOn},
    {Slot<&F::ShowLegend1>, "&Legend", [](F& f) { f.ShowPartClick(); }, {}, kOn},
    {Slot<&F::ConfigureToolbar1>, "Configure T&oolbar...", [](F& f) { f.MainToolbar->Configure(); }},
    {Slot<&F::ExpandAll1>, "&Expand All", [](F& f) { f.ExpandBtnClick(); }, {}, kPlain,
     "ExpandBtn", Slot<&F::ExpandBtn>, "Open all folders"},
    {Slot<&F::CollapseAll1>, "&Collapse All", [](F& f) { f.CollapseBtnClick(); }, {}, kPlain,
     "CollapseBtn", Slot<&F::CollapseBtn>, "Close all folders"},
    {Slot<&F::Refresh1>, "Refresh", [](F& f) { f.RefreshBtnClick(); }, Qt::Key_F5, kPlain,
     "RefreshBtn", Slot<&F::RefreshBtn>, "Refresh"},
    {Slot<&F::SortBy1, 0>, "Sort by &Name", [](F& f) { f.SortByClick(0); }, {}, kOn,
     "SortByNameBtn", Slot<&F::SortBtn, 0>, "Sort by name"},
    {Slot<&F::SortBy1, 1>, "Sort by T&ype", [](F& f) { f.SortByClick(1); }, {}, kOff,
     "SortByTypeBtn", Slot<&F::SortBtn, 1>, "Sort by type"},
    {Slot<&F::SortBy1, 2>, "Sort by &Date", [](F& f) { f.SortByClick(2); }, {}, kOff,
     "SortByDateBtn", Slot<&F::SortBtn, 2>, "Sort by date"},
    {Slot<&F::SortBy1, 3>, "Sort by Si&ze", [](F& f) { f.SortByClick(3); }, {}, kOff,
     "SortBySizeBtn", Slot<&F::SortBtn, 3>, "Sort by size"},
    {Slot<&F::FileComparisonRules1>, "File Comparison &Rules...", [](F& f) { f.RulesBtnClick(); }, {},
     kPlain, "RulesBtn", Slot<&F::RulesBtn>, "File comparison rules"},
    // Help
    {Slot<&F::HelpTopics1>, "&Help Topics", [](F& f) { ShowHelpContents(&f); }},
    {Slot<&F::About1>, "&About...", [](F& f) { ShowAboutBox(&f); }},
    // The list's popups
    {Slot<&F::PopupLink>, "Link", [](F& f) { f.PopupLinkClick(); }},
    {Slot<&F::AcquireCutoff1>, "&Acquire Cutoff", [](F& f) { f.AcquireCutoffClick(); }},
    {Slot<&F::ExpandFromHere>, "&Expand Subfolders", [](F& f) { f.ExpandFromHereClick(); }},
    {Slot<&F::NewBaseFolder>, "Set as &Base Folder", [](F& f) { f.NewBaseFolderClick(); }},
    {Slot<&F::LinkOpen1>, "Link - Open in Viewer", [](F& f) { f.LinkOpen1Click(); }},
    {Slot<&F::CancelLink1>, "Cancel Link", [](F& f) { f.CancelLink1Click(); }},
    {Slot<&F::Modify1>, "&Modify", [](F& f) { f.Modify1Click(); }},
    {Slot<&F::MainOptions1>, "&Main Window Options...", [](F& f) { ExecuteMainProperties(f); }, {},
     kPlain, "SetPropertiesBtn", Slot<&F::SetPropertiesBtn>, "Options"},
};

// The toolbar row, left to right; "" is a gap of one button's width. The
// buttons of kHiddenButtons follow, hidden.
const char* const kToolbarRow[] = {
    "SessionBtn", "",
    "ShowAnyBtn", "ShowMismatchesBtn", "ShowMatchesBtn", "ShowDoublesBtn",
    "ShowMismatchedDoublesBtn", "ShowSinglesBtn", "ShowOlderBtn", "ShowNewerBtn", "",
    "ExpandBtn", "CollapseBtn", "RefreshBtn", "SelectAllBtn", "SelectNewerBtn",
    "QuickCompareBtn", "CopyRightBtn", "CopyLeftBtn", "DeleteBtn", "",
    "BackupBtn", "RulesBtn", "SetPropertiesBtn"};
// These buttons have commands in the table but no place in the row. A button added to the table
// must be named in one of the two lists, or CreateToolbar will neither place nor hide it.
const char* const kHiddenButtons[] = {
    "PrintBtn", "CloseBtn", "SortByNameBtn", "SortByTypeBtn", "SortByDateBtn", "SortBySizeBtn"};
// clang-format on

// A toolbar button showing its command's action: its hint, state and
// trigger. The picture stays the button's own, since a menu leaves room for
// an icon beside every item once one of its actions has one.
class TCommandButton : public QToolButton {
 public:
  // The object name is what CreateToolbar finds the button by. The picture has to be set after
  // setDefaultAction, which copies the action's icon, text, tooltip and check state to the button
  // and would replace it. Without focus, a click on the button leaves the keyboard focus where it
  // was.
  TCommandButton(QAction* action, const char* name, QWidget* parent)
      : QToolButton(parent), picture_(ButtonGlyph(QString::fromLatin1(name))) {
    setObjectName(QString::fromLatin1(name));
    setDefaultAction(action);
    setIcon(picture_);
    setIconSize(QSize(16, 16));
    setFixedSize(22, 22);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void actionEvent(QActionEvent* e) override {
    QToolButton::actionEvent(e);  // takes the action's (empty) icon along with its state
    // QToolButton takes over the whole default action again at each change, for instance when it
    // is enabled or checked, so the picture must be put back every time.
    if (e->type() == QEvent::ActionChanged) setIcon(picture_);
  }

 private:
  QIcon picture_;
};

// Adds the items in order; a null item is a separator.
void Fill(QMenu* menu, std::initializer_list<QAction*> items) {
  // The pointers are read when the list is built, so the actions must have been created before.
  // The menu does not take ownership of them, which is why one action can be in the File menu and
  // in a popup at once.
  for (QAction* a : items) {
    if (a) menu->addAction(a);
    else menu->addSeparator();
  }
}

// The owner deletes the popup as its parent.
QMenu* NewPopup(QWidget* owner, const char* name) {
  auto* popup = new QMenu(owner);
  popup->setObjectName(QString::fromLatin1(name));
  return popup;
}

QString ZoneItemCaption(int hours) {
  // TimeZoneCaption gives an empty text for 0, which would leave a blank menu item.
  if (hours == 0) return QStringLiteral("&None");
  return FromEngine(TimeZoneCaption(hours));
}

}  // namespace

// Common way in for the commands made here: CreateCommands and AddCommand both wrap their handlers
// in it. An exception derived from std::exception ends as an error message instead of travelling
// up through Qt's signal delivery, which is not made to pass exceptions on. What the command did
// before it threw is not undone.
void TMainForm::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

// For items made from a list at run time rather than from the table. The menu owns the new action,
// and the connection keeps its own copy of the command, so the caller may pass a temporary lambda.
QAction* TMainForm::AddCommand(QMenu* menu, const QString& caption,
                               const std::function<void()>& command) {
  QAction* a = menu->addAction(caption);
  connect(a, &QAction::triggered, this, [this, command] { Run(command); });
  return a;
}

// Has to run before CreateToolbar, CreateMenus and CreatePopups, which use the actions and buttons
// stored here, and after MainToolbar exists, as it becomes the parent of the buttons. The form
// owns the actions, so they do not depend on the menu or popup that shows them.
void TMainForm::CreateCommands() {
  for (const TCommand& c : kCommands) {
    auto* a = new QAction(QString::fromLatin1(c.Caption), this);
    c.Action(*this) = a;
    // A default QKeyCombination holds Key_unknown rather than nothing, so it is compared and left
    // out instead of being set as a shortcut.
    if (c.Shortcut != QKeyCombination()) a->setShortcut(c.Shortcut);
    a->setShortcutVisibleInContextMenu(false);  // the list's popup shows no keys
    a->setCheckable(c.Check != TCheck::None);
    // Setting the check mark does not emit triggered, so no handler runs during the set-up. When
    // the user picks a checkable command, Qt flips the mark first and then emits triggered, so the
    // handler sees the new state.
    a->setChecked(c.Check == TCheck::On);
    // The handler is copied into the connection, and the form serves as its context object, which
    // ends the connection when the form is destroyed.
    if (c.Handler)
      connect(a, &QAction::triggered, this,
              [this, run = c.Handler] { Run([this, run] { run(*this); }); });
    if (!c.Button) continue;
    // The hint is put on the action because the button takes its tooltip from there; one set on
    // the button itself would be overwritten at the next change of the action.
    a->setToolTip(QString::fromLatin1(c.Hint));
    QToolButton* b = new TCommandButton(a, c.Button, MainToolbar);
    c.ButtonSlot(*this) = b;
    toolButtons_.push_back(b);
  }
}

// Places the buttons made by CreateCommands, looking them up by object name, so the order of the
// bar is free of the order of the command table.
void TMainForm::CreateToolbar() {
  // The design: 22-pixel buttons 2 pixels in from the bar's edges.
  MainToolbar->resize(MainToolbar->width(), 26);
  // The result is used without a test, so each name in the two lists must match a Button name in
  // kCommands exactly.
  auto button = [this](const char* name) {
    return MainToolbar->findChild<QToolButton*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  };
  int x = 2;
  for (const char* name : kToolbarRow) {
    // An empty name moves nothing, but x advances all the same, which makes the gap. SessionBtn is
    // at 2, the gap takes 24 to 45, and ShowAnyBtn follows at 46.
    if (*name) button(name)->move(x, 2);
    x += 22;
  }
  for (const char* name : kHiddenButtons) {
    // Hidden buttons stay children of the toolbar and keep following their actions, so they are
    // ready to use if shown later.
    button(name)->move(2, 2);
    button(name)->hide();
  }
  MainToolbar->Loaded();
}

// Lays out the menu bar from the actions of CreateCommands. A null in the lists is a separator,
// and the order here is the order on screen, whatever the order of the table.
void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  FileMenu = bar->addMenu(QStringLiteral("&File"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  Fill(FileMenu, {SessionSettings1, nullptr, OpenInViewer1, OpenWith1, Link1, QuickCompare1, CopyRight1,
                  CopyLeft1, Delete1, Rename1, nullptr, MakeBackups1, Print1, ComparisonInfo1, Snapshot1,
                  SavePatch1, nullptr, Exit1});
  // The default action is drawn in bold; the same one is the default of FunctionsPopup.
  FileMenu->setDefaultAction(OpenInViewer1);
  Fill(bar->addMenu(QStringLiteral("&Edit")),
       {SelectAll1, SelectNewer1, AdjustTime1[0], AdjustTime1[1]});
  Fill(bar->addMenu(QStringLiteral("&Search")), {FindFilename1});
  QMenu* filters = bar->addMenu(QStringLiteral("&Display Filter"));
  // The items follow the filter numbers, since element 0 of the array runs ShowFilterClick(0) and
  // so on. Fill takes a fixed list, so an array is added by its own loop.
  for (QAction* a : ShowFilter1) filters->addAction(a);
  Fill(filters, {nullptr, SetCutoffTime1});
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  // The null at the end separates these items from the sort orders added next.
  Fill(view, {ShowToolbar1, ShowStatusbar1, ShowLegend1, nullptr, ExpandAll1, CollapseAll1, Refresh1,
              nullptr});
  for (QAction* a : SortBy1) view->addAction(a);
  Fill(view, {nullptr, FileComparisonRules1, MainOptions1, ConfigureToolbar1});
  Fill(bar->addMenu(QStringLiteral("&Help")), {HelpTopics1, nullptr, About1});
}

// Builds the popups from the same actions as the menus, so enabling, hiding or renaming a command
// takes effect in both. Hiding Rename, for example, also removes it from the File menu.
void TMainForm::CreatePopups() {
  FunctionsPopup = NewPopup(this, "FunctionsPopup");
  Fill(FunctionsPopup,
       {OpenInViewer1, OpenWith1, PopupLink, QuickCompare1, CopyRight1, CopyLeft1, Delete1, Rename1});
  FunctionsPopup->setDefaultAction(OpenInViewer1);
  // Added directly because Fill keeps no pointer to its separators. This one is kept so that it
  // can be hidden along with the three items below it, for which TCommandState has
  // PopupSeparatorVisible.
  PopupN1 = FunctionsPopup->addSeparator();
  Fill(FunctionsPopup, {AcquireCutoff1, ExpandFromHere, NewBaseFolder});

  LinkPopup = NewPopup(this, "LinkPopup");
  Fill(LinkPopup, {LinkOpen1, CancelLink1});

  TimeZonePopup = NewPopup(this, "TimeZonePopup");
  Fill(TimeZonePopup, {Modify1});
  // Runs downwards so that the largest offset is on top. The index 12 - hours gives 0 for +12, 12
  // for "&None" and 24 for -12, so timeZoneItems_ needs 25 places. Each handler captures its own
  // copy of hours, as the loop variable is gone by the time an item is picked.
  for (int hours = 12; hours >= -12; --hours)
    timeZoneItems_[12 - hours] =
        AddCommand(TimeZonePopup, ZoneItemCaption(hours), [this, hours] { SetTimeZoneClick(hours); });
}

QAction* TMainForm::TimeZoneItem(int hours) const {
  // The same index as in CreatePopups, so -5 gives item 17; both must change together. An offset
  // outside -12 to 12 has no item and gives null, which the caller has to expect.
  return hours >= -12 && hours <= 12 ? timeZoneItems_[12 - hours] : nullptr;
}

}  // namespace qv::gui
