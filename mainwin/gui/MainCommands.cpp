// The folder window's commands: the main menu, the toolbar row, the popups,
// the mouse and the keys of the list, and what each command does.
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolButton>

#include "fileops/core/FileOps.h"
#include "folders/core/Folders.h"
#include "folders/core/FoldMech.h"
#include "mainwin/gui/ComparisonInfo.h"
#include "mainwin/gui/CutoffDlg.h"
#include "mainwin/gui/FindFilename.h"
#include "mainwin/gui/MainForm.h"
#include "shell/gui/GuiProcs.h"
#include "openwith/core/OpenWith.h"
#include "openwith/gui/OpenWithMenu.h"
#include "mainwin/gui/ReportForm.h"
#include "mainwin/gui/SnapshotCmd.h"
#include "report/gui/ReportDlg.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "shell/gui/FolderBrowse.h"
#include "shell/gui/QtPrompt.h"
#include "toolbar/gui/ButtonGlyphs.h"

namespace qv::gui {

namespace {

const char* const kFilterButtons[8] = {
    "ShowAnyBtn",    "ShowMismatchesBtn", "ShowMatchesBtn", "ShowDoublesBtn",
    "ShowMismatchedDoublesBtn", "ShowSinglesBtn", "ShowOlderBtn", "ShowNewerBtn"};
const char* const kFilterHints[8] = {"Show any files",
                                     "Only show mismatched files",
                                     "Only show matching files",
                                     "Only show files on both sides",
                                     "Only show mismatched files on both sides",
                                     "Only show files on one side and not the other",
                                     "Only show left side older files",
                                     "Only show left side newer files"};
const char* const kFilterCaptions[8] = {"Show &Any Files",
                                        "Show Mismatched &Files",
                                        "Show &Matching Files",
                                        "Show &Double Sides",
                                        "Show Mismatched Do&uble Sides",
                                        "Show &Single Sides",
                                        "Show Left Side &Older Files",
                                        "Show Left Side &Newer Files"};
const char* const kSortButtons[4] = {"SortByNameBtn", "SortByTypeBtn", "SortByDateBtn",
                                     "SortBySizeBtn"};
const char* const kSortHints[4] = {"Sort by name", "Sort by type", "Sort by date",
                                   "Sort by size"};
const char* const kSortCaptions[4] = {"Sort by &Name", "Sort by T&ype", "Sort by &Date",
                                      "Sort by Si&ze"};

QString ZoneItemCaption(int hours) {
  if (hours == 0) return QStringLiteral("&None");
  return FromEngine(TimeZoneCaption(hours));
}

}  // namespace

void SelectItemAtMouse(QListView* list, QPoint pos) {
  QModelIndex at = list->indexAt(pos);
  ContextRow = -1;
  if (!at.isValid()) return;
  QItemSelectionModel* sel = list->selectionModel();
  if (!sel->isSelected(at)) {
    sel->select(at, QItemSelectionModel::ClearAndSelect);
  }
  sel->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
  ContextRow = at.row();
  ActiveSide = pos.x() > list->viewport()->width() / 2 ? TSide::Right : TSide::Left;
}

void TMainForm::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

QAction* TMainForm::AddCommand(QMenu* menu, const QString& caption,
                               const std::function<void()>& command) {
  QAction* a = menu->addAction(caption);
  connect(a, &QAction::triggered, this, [this, command] { Run(command); });
  return a;
}

QToolButton* TMainForm::AddButton(QLayout* row, const char* name, const char* hint,
                                  const std::function<void()>& command) {
  auto* b = new QToolButton(MainToolbar);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(QString::fromLatin1(hint));
  b->setIcon(ButtonGlyph(b->objectName()));
  b->setIconSize(QSize(16, 16));
  b->setFixedSize(22, 22);
  b->setFocusPolicy(Qt::NoFocus);
  connect(b, &QToolButton::clicked, this, [this, command] { Run(command); });
  row->addWidget(b);
  toolButtons_.push_back(b);
  return b;
}

void TMainForm::CreateToolbar() {
  auto* row = new QHBoxLayout(MainToolbar);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  MainToolbar->setFixedHeight(26);
  SessionBtn = AddButton(row, "SessionBtn", "Session settings", [this] { SessionBtnClick(); });
  row->addSpacing(22);
  filterGroup_ = new QButtonGroup(this);
  filterGroup_->setExclusive(true);
  for (int i = 0; i < 8; ++i) {
    FilterBtn[i] = AddButton(row, kFilterButtons[i], kFilterHints[i],
                             [this] { ApplyDisplayFilter(); });
    FilterBtn[i]->setCheckable(true);
    filterGroup_->addButton(FilterBtn[i], i);
  }
  FilterBtn[0]->setChecked(true);
  row->addSpacing(22);
  ExpandBtn = AddButton(row, "ExpandBtn", "Open all folders", [this] { ExpandBtnClick(); });
  CollapseBtn = AddButton(row, "CollapseBtn", "Close all folders", [this] { CollapseBtnClick(); });
  RefreshBtn = AddButton(row, "RefreshBtn", "Refresh", [this] { RefreshBtnClick(); });
  SelectAllBtn = AddButton(row, "SelectAllBtn", "Select all", [this] { SelectAllClick(); });
  SelectNewerBtn = AddButton(row, "SelectNewerBtn", "Select newer", [this] { SelectNewerBtnClick(); });
  QuickCompareBtn = AddButton(row, "QuickCompareBtn", "Quick compare", [this] { QuickCompareClick(); });
  CopyRightBtn = AddButton(row, "CopyRightBtn", "Copy to right", [this] { CopyBtnClick(TSide::Left); });
  CopyLeftBtn = AddButton(row, "CopyLeftBtn", "Copy to left", [this] { CopyBtnClick(TSide::Right); });
  DeleteBtn = AddButton(row, "DeleteBtn", "Delete", [this] { DeleteBtnClick(); });
  row->addSpacing(22);
  BackupBtn = AddButton(row, "BackupBtn", "Backup files before copy", [this] {
    MakeBackups1->setChecked(BackupBtn->isChecked());
    UpdateCommands();
  });
  BackupBtn->setCheckable(true);
  PrintBtn = AddButton(row, "PrintBtn", "Report", [this] { PrintBtnClick(); });
  PrintBtn->hide();
  CloseBtn = AddButton(row, "CloseBtn", "Exit program", [this] { close(); });
  CloseBtn->hide();
  sortGroup_ = new QButtonGroup(this);
  sortGroup_->setExclusive(true);
  for (int i = 0; i < 4; ++i) {
    SortBtn[i] = AddButton(row, kSortButtons[i], kSortHints[i], [this, i] { SortByClick(i); });
    SortBtn[i]->setCheckable(true);
    SortBtn[i]->hide();
    sortGroup_->addButton(SortBtn[i], i);
  }
  SortBtn[0]->setChecked(true);
  row->addStretch(1);
}

void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  FileMenu = bar->addMenu(QStringLiteral("&File"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  SessionSettings1 = AddCommand(FileMenu, QStringLiteral("&Session Settings..."),
                                [this] { SessionBtnClick(); });
  SessionSettings1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  FileMenu->addSeparator();
  OpenInViewer1 = AddCommand(FileMenu, QStringLiteral("&Open in Viewer"), [this] { ListBoxDblClick(); });
  FileMenu->setDefaultAction(OpenInViewer1);
  OpenWith1 = FileMenu->addAction(QStringLiteral("Open &With"));
  Link1 = AddCommand(FileMenu, QStringLiteral("Lin&k"), [this] { Link1Click(); });
  QuickCompare1 = AddCommand(FileMenu, QStringLiteral("&Quick Compare"), [this] { QuickCompareClick(); });
  CopyRight1 = AddCommand(FileMenu, QStringLiteral("Copy &Right -->"), [this] { CopyBtnClick(TSide::Left); });
  CopyLeft1 = AddCommand(FileMenu, QStringLiteral("<-- Copy &Left"), [this] { CopyBtnClick(TSide::Right); });
  Delete1 = AddCommand(FileMenu, QStringLiteral("&Delete..."), [this] { DeleteBtnClick(); });
  Rename1 = AddCommand(FileMenu, QStringLiteral("Rena&me..."), [this] { RenameClick(); });
  Rename1->setShortcut(QKeySequence(Qt::Key_F2));
  FileMenu->addSeparator();
  MakeBackups1 = AddCommand(FileMenu, QStringLiteral("&Backup Files Before Copy"),
                            [this] { UpdateCommands(); });
  MakeBackups1->setCheckable(true);
  MakeBackups1->setChecked(true);
  Print1 = AddCommand(FileMenu, QStringLiteral("&Print..."), [this] { PrintBtnClick(); });
  ComparisonInfo1 = AddCommand(FileMenu, QStringLiteral("Comparison &Info"),
                               [this] { ShowComparisonInfo(this, TreeCompare); });
  Snapshot1 = AddCommand(FileMenu, QStringLiteral("Save Snapshot"),
                         [this] { ExecuteSaveSnapshot(this, TreeCompare, ActiveSide); });
  FileMenu->addSeparator();
  Exit1 = AddCommand(FileMenu, QStringLiteral("E&xit"), [this] { close(); });

  QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
  SelectAll1 = AddCommand(edit, QStringLiteral("&Select All"), [this] { SelectAllClick(); });
  SelectAll1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  SelectNewer1 = AddCommand(edit, QStringLiteral("Select &Newer"), [this] { SelectNewerBtnClick(); });
  AdjustTime1[0] = AddCommand(edit, QStringLiteral("Adjust &Left Time Zone"), [this] { TimeZoneBtnClick(TSide::Left); });
  AdjustTime1[1] = AddCommand(edit, QStringLiteral("Adjust &Right Time Zone"), [this] { TimeZoneBtnClick(TSide::Right); });

  searchMenu_ = bar->addMenu(QStringLiteral("&Search"));
  FindFilename1 = AddCommand(searchMenu_, QStringLiteral("&Find Filename"),
                             [this] { ShowFindFilename(ListBox, TreeCompare); });
  FindFilename1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

  filterMenu_ = bar->addMenu(QStringLiteral("&Display Filter"));
  for (int i = 0; i < 8; ++i) {
    ShowFilter1[i] = AddCommand(filterMenu_, QString::fromLatin1(kFilterCaptions[i]),
                                [this, i] { ShowFilterClick(i); });
    ShowFilter1[i]->setCheckable(true);
  }
  ShowFilter1[0]->setChecked(true);
  filterMenu_->addSeparator();
  SetCutoffTime1 = AddCommand(filterMenu_, QStringLiteral("Set &Cutoff Date, Time"),
                              [this] { SetCutoffTimeClick(); });

  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  ShowToolbar1 = AddCommand(view, QStringLiteral("&Toolbar"), [this] { ShowPartClick(); });
  ShowStatusbar1 = AddCommand(view, QStringLiteral("&Statusbar"), [this] { ShowPartClick(); });
  ShowLegend1 = AddCommand(view, QStringLiteral("&Legend"), [this] { ShowPartClick(); });
  for (QAction* a : {ShowToolbar1, ShowStatusbar1, ShowLegend1}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  view->addSeparator();
  ExpandAll1 = AddCommand(view, QStringLiteral("&Expand All"), [this] { ExpandBtnClick(); });
  CollapseAll1 = AddCommand(view, QStringLiteral("&Collapse All"), [this] { CollapseBtnClick(); });
  Refresh1 = AddCommand(view, QStringLiteral("Refresh"), [this] { RefreshBtnClick(); });
  Refresh1->setShortcut(QKeySequence(Qt::Key_F5));
  view->addSeparator();
  for (int i = 0; i < 4; ++i) {
    SortBy1[i] = AddCommand(view, QString::fromLatin1(kSortCaptions[i]), [this, i] { SortByClick(i); });
    SortBy1[i]->setCheckable(true);
  }
  SortBy1[0]->setChecked(true);

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  AddCommand(help, QStringLiteral("&About..."), [this] { ShowAboutBox(this); });
  // The menu's shortcuts work wherever the focus is in the window.
  for (QAction* a : {SessionSettings1, Rename1, SelectAll1, Refresh1, FindFilename1})
    a->setShortcutContext(Qt::WindowShortcut);
}

void TMainForm::CreatePopups() {
  FunctionsPopup = new QMenu(this);
  FunctionsPopup->setObjectName(QStringLiteral("FunctionsPopup"));
  PopupOpen = AddCommand(FunctionsPopup, QStringLiteral("&Open"), [this] { ListBoxDblClick(); });
  FunctionsPopup->setDefaultAction(PopupOpen);
  PopupOpenWith = FunctionsPopup->addAction(QStringLiteral("Open &With"));
  PopupLink = AddCommand(FunctionsPopup, QStringLiteral("Link"), [this] { PopupLinkClick(); });
  PopupQuickCompare = AddCommand(FunctionsPopup, QStringLiteral("&Quick Compare"), [this] { QuickCompareClick(); });
  PopupCopyRight = AddCommand(FunctionsPopup, QStringLiteral("Copy &Right-->"), [this] { CopyBtnClick(TSide::Left); });
  PopupCopyLeft = AddCommand(FunctionsPopup, QStringLiteral("<-- Copy &Left"), [this] { CopyBtnClick(TSide::Right); });
  PopupDelete = AddCommand(FunctionsPopup, QStringLiteral("&Delete..."), [this] { DeleteBtnClick(); });
  PopupRename = AddCommand(FunctionsPopup, QStringLiteral("Rena&me..."), [this] { RenameClick(); });
  PopupN1 = FunctionsPopup->addSeparator();
  AcquireCutoff1 = AddCommand(FunctionsPopup, QStringLiteral("&Acquire Cutoff"), [this] { AcquireCutoffClick(); });
  ExpandFromHere = AddCommand(FunctionsPopup, QStringLiteral("&Expand Subfolders"), [this] { ExpandFromHereClick(); });
  NewBaseFolder = AddCommand(FunctionsPopup, QStringLiteral("Set as &Base Folder"), [this] { NewBaseFolderClick(); });

  LinkPopup = new QMenu(this);
  LinkPopup->setObjectName(QStringLiteral("LinkPopup"));
  LinkOpen1 = AddCommand(LinkPopup, QStringLiteral("Link - Open in Viewer"), [this] { LinkOpen1Click(); });
  CancelLink1 = AddCommand(LinkPopup, QStringLiteral("Cancel Link"), [this] { CancelLink1Click(); });

  TimeZonePopup = new QMenu(this);
  TimeZonePopup->setObjectName(QStringLiteral("TimeZonePopup"));
  Modify1 = AddCommand(TimeZonePopup, QStringLiteral("&Modify"), [this] { Modify1Click(); });
  for (int hours = 12; hours >= -12; --hours)
    timeZoneItems_[12 - hours] =
        AddCommand(TimeZonePopup, ZoneItemCaption(hours), [this, hours] { SetTimeZoneClick(hours); });
}

QAction* TMainForm::TimeZoneItem(int hours) const {
  return hours >= -12 && hours <= 12 ? timeZoneItems_[12 - hours] : nullptr;
}

// ---------------------------------------------------------------- state

std::vector<int> TMainForm::SelectedRows() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& r : ListBox->selectionModel()->selection())
    for (int i = r.top(); i <= r.bottom(); ++i) rows.push_back(i);
  std::sort(rows.begin(), rows.end());
  return rows;
}

TRowSelection TMainForm::CurrentSelection() const {
  TRowSelection sel;
  for (int r : SelectedRows()) sel.Select(r);
  sel.Focus = ListBox->currentIndex().row();
  return sel;
}

void TMainForm::SetSelectedRows(const std::vector<int>& rows) {
  QItemSelection sel;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    sel.select(model_->index(rows[i]), model_->index(rows[j]));
    i = j + 1;
  }
  ListBox->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

void TMainForm::ApplySelection(const TRowSelection& selection) {
  std::vector<int> rows;
  for (int r : selection.Rows())
    if (r >= 0 && r < model_->rowCount()) rows.push_back(r);
  SetSelectedRows(rows);
  if (selection.Focus >= 0 && selection.Focus < model_->rowCount())
    ListBox->selectionModel()->setCurrentIndex(model_->index(selection.Focus),
                                               QItemSelectionModel::NoUpdate);
}

void TMainForm::KeepSelection() {
  keptSelection_.clear();
  for (int r : SelectedRows())
    if (const TEntryCompare* pair = model_->Pair(r)) keptSelection_.insert(pair->Serial);
  const TEntryCompare* current = model_->Pair(ListBox->currentIndex().row());
  keptCurrent_ = current ? current->Serial : 0;
}

void TMainForm::RestoreSelection() {
  std::vector<int> rows;
  int current = -1;
  const std::vector<TEntryCompare*>& pairs = TreeCompare.Display.Rows();
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (keptSelection_.contains(pairs[i]->Serial)) rows.push_back(static_cast<int>(i));
    if (pairs[i]->Serial == keptCurrent_) current = static_cast<int>(i);
  }
  keptSelection_.clear();
  keptCurrent_ = 0;
  SetSelectedRows(rows);
  if (current >= 0)
    ListBox->selectionModel()->setCurrentIndex(model_->index(current), QItemSelectionModel::NoUpdate);
}

int TMainForm::DisplayFilterShown() const {
  int f = filterGroup_->checkedId();
  return f < 0 ? 0 : f;
}

void TMainForm::UpdateCommands() {
  // A copy, delete or re-read may have replaced the link's first entry: the
  // link follows its file, and ends with it rather than point at freed memory.
  if (LinkPending() && FollowLink(TreeCompare, paint_.Link) < 0) paint_.Link = {};
  UpdateTimeZoneButtons();
  const TCommandState s = ComputeCommandState(TreeCompare, SelectedRows(), ActiveSide);
  for (QAction* a : {OpenInViewer1, PopupOpen}) {
    a->setEnabled(s.OpenEnabled);
    if (!s.OpenCaption.empty()) a->setText(FromEngine(s.OpenCaption));
  }
  for (QAction* a : {OpenWith1, PopupOpenWith}) a->setVisible(s.FileOnSide && openWithAvailable_);
  for (QAction* a : {QuickCompare1, CopyRight1, CopyLeft1, Delete1}) a->setEnabled(s.Any);
  Link1->setVisible(s.FileOnSide);
  PopupLink->setVisible(s.FileOnSide);
  if (LinkPending()) {
    LinkOpen1->setVisible(s.FileOnSide);
    LinkOpen1->setText(QStringLiteral("Open in Viewer with \"") +
                       FromEngine(RelativePath(paint_.Link.Entry)) + QStringLiteral("\""));
  }
  for (QToolButton* b : {QuickCompareBtn, CopyRightBtn, CopyLeftBtn, DeleteBtn}) b->setEnabled(s.Any);
  Rename1->setVisible(s.RenameVisible);
  PopupRename->setVisible(s.RenameVisible);
  AcquireCutoff1->setVisible(s.AcquireCutoffVisible);
  ExpandFromHere->setVisible(s.ExpandSubfoldersVisible);
  NewBaseFolder->setVisible(s.SetBaseFolderVisible);
  PopupN1->setVisible(s.PopupSeparatorVisible);
  BackupBtn->setChecked(MakeBackups1->isChecked());
  MainToolbar->setVisible(ShowToolbar1->isChecked());
  Statusbar->setVisible(ShowStatusbar1->isChecked());
  Legend->setVisible(ShowLegend1->isChecked());
  UpdateStatusTexts();
  UpdateHeaders();
}

// ---------------------------------------------------------------- filters

void TMainForm::ApplyDisplayFilter() {
  const int f = DisplayFilterShown();
  for (int i = 0; i < 8; ++i) ShowFilter1[i]->setChecked(i == f);
  TreeCompare.SetDisplayFilter(f);
  if (!CurrentSession.Name.empty() && TreeCompare.Root->Expanded) TreeCompare.RefreshDisplay();
  FormResize();
  UpdateCommands();
}

void TMainForm::ShowFilterClick(int filter) {
  FilterBtn[filter]->setChecked(true);
  ApplyDisplayFilter();
}

void TMainForm::UpdateFilterButtons() {
  FilterBtn[SessionFilterButton(CurrentSession.DisplayFilter())]->setChecked(true);
  MakeBackups1->setChecked(CurrentSession.BackupBeforeCopy());
  ApplyDisplayFilter();
}

// ---------------------------------------------------------------- selection

void TMainForm::SelectAllClick() {
  ListBox->selectAll();
  UpdateCommands();
}

void TMainForm::SelectNewerBtnClick() {
  SetSelectedRows(SelectNewerRows(TreeCompare, SelectRightNewer));
  SelectRightNewer = !SelectRightNewer;
  if (model_->rowCount() > 0)
    ListBox->selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
  UpdateCommands();
}

// ---------------------------------------------------------------- open, expand

void TMainForm::ListBoxDblClick() {
  TEntryCompare* pair = model_->Pair(ListBox->currentIndex().row());
  if (!pair) return;
  if (pair->IsFolderPair()) {
    auto* folder = static_cast<TFolderCompare*>(pair);
    if (folder->Expanded)
      TreeCompare.CollapsePair(folder);
    else
      TreeCompare.ExpandPair(folder);
    UpdateCommands();
    return;
  }
  const std::string left = pair->Left ? FullPath(pair->Left) : std::string();
  const std::string right = pair->Right ? FullPath(pair->Right) : std::string();
  const uint64_t serial = pair->Serial;
  if (ViewFilePair(left, right) == 1)
    if (TEntryCompare* shown = ShownPair(TreeCompare, serial)) TreeCompare.RecheckPair(shown);
  CancelLink1Click();
}

// ---------------------------------------------------------------- link

void TMainForm::PopupLinkClick() {
  TEntry* e = RowEntry(TreeCompare, ContextRow, ActiveSide);
  if (!e || TreeCompare.Display.Row(ContextRow)->IsFolderPair()) return;
  paint_.Link = {ActiveSide, e, RelativePath(e), TreeCompare.Display.Row(ContextRow)->Serial};
  ListBox->viewport()->update();
  UpdateCommands();
}

void TMainForm::Link1Click() {
  if (LinkPending())
    LinkOpen1Click();
  else
    PopupLinkClick();
}

void TMainForm::LinkOpen1Click() {
  if (!LinkPending()) return;
  TEntry* e = RowEntry(TreeCompare, ContextRow, ActiveSide);
  if (!e || TreeCompare.Display.Row(ContextRow)->IsFolderPair()) return;  // stays pending
  const uint64_t current = TreeCompare.Display.Row(ContextRow)->Serial;
  // The first half may have left the list since it was picked (a copy,
  // delete or re-read replaces entries); then there is nothing to open.
  const int linkRow = FollowLink(TreeCompare, paint_.Link);
  if (linkRow < 0 || (ActiveSide == paint_.Link.Side && e == paint_.Link.Entry)) {
    CancelLink1Click();
    return;
  }
  TEntryCompare* first = TreeCompare.Display.Row(linkRow);
  if (ViewFilePair(FullPath(paint_.Link.Entry), FullPath(e)) == 1) {
    TreeCompare.RecheckPair(first);
    if (TEntryCompare* shown = ShownPair(TreeCompare, current); shown && shown != first)
      TreeCompare.RecheckPair(shown);
  }
  CancelLink1Click();
}

void TMainForm::CancelLink1Click() {
  paint_.Link = {};
  ListBox->viewport()->update();
  UpdateCommands();
}

// ---------------------------------------------------------------- open with

void TMainForm::BuildOpenWithMenus() {
  auto handler = [this](const QString& caption) { Run([this, caption] { OpenWithClick(caption); }); };
  BuildOpenWithMenu(OpenWith1, true, handler);
  openWithAvailable_ = OpenWith1->isVisible();
  BuildOpenWithMenu(PopupOpenWith, true, handler);
}

void TMainForm::OpenWithClick(const QString& caption) {
  TEntryCompare* pair = model_->Pair(ListBox->currentIndex().row());
  if (!pair || pair->IsFolderPair()) return;
  const std::string name = OpenWithName(caption);
  auto path = [](const TEntry* e) { return e ? FullPath(e) : std::string(); };
  if (SendToList.IndexOfName(name) >= 0) {
    const TEntry* mine = pair->Entry(ActiveSide);
    const TEntry* other = pair->Entry(Other(ActiveSide));
    pendingRefreshPair_ = pair->Serial;
    RunExternalApp(name, path(mine), path(other), 1);
    return;
  }
  const uint64_t serial = pair->Serial;
  if (RunViewer(name, path(pair->Left), path(pair->Right)) == 1)
    if (TEntryCompare* shown = ShownPair(TreeCompare, serial)) TreeCompare.RecheckPair(shown);
}

void TMainForm::ExpandBtnClick() {
  TreeCompare.ExpandAll();
  UpdateCommands();
}

void TMainForm::CollapseBtnClick() {
  TreeCompare.CollapseAll();
  UpdateCommands();
}

void TMainForm::ExpandFromHereClick() {
  // Opening a pair moves the rows below it; the pairs themselves stay.
  for (TFolderCompare* pair : ExpandSubfolderPairs(TreeCompare, SelectedRows())) {
    TreeCompare.ExpandAll(pair);
    if (CancelRequested) break;
  }
  UpdateCommands();
}

void TMainForm::RefreshBtnClick() {
  RefreshComparison();
  UpdateCommands();
}

void TMainForm::SortByClick(int order) {
  TreeCompare.SortOrder = order;
  for (int i = 0; i < 4; ++i) SortBy1[i]->setChecked(i == order);
  SortBtn[order]->setChecked(true);
  RefreshBtnClick();
}

void TMainForm::ShowPartClick() { UpdateCommands(); }

// ---------------------------------------------------------------- base folders

void TMainForm::SetBaseFolder(TSide side, const std::string& path) {
  if (side == TSide::Left)
    CurrentSession.SetLeftFolder(path);
  else
    CurrentSession.SetRightFolder(path);
  UpdateCaption();
  RefreshComparison();
  ListBox->setFocus();
}

void TMainForm::BrowseClick() {
  const TSide side = ActiveSide;
  TFolderBrowse browse;
  browse.Title = side == TSide::Left ? QStringLiteral("Select Left Base Folder")
                                     : QStringLiteral("Select Right Base Folder");
  browse.Directory =
      FromEngine(side == TSide::Left ? CurrentSession.LeftFolder : CurrentSession.RightFolder);
  if (browse.Execute(this)) SetBaseFolder(side, ToEngine(browse.Directory));
}

void TMainForm::NewBaseFolderClick() {
  TEntry* e = RowEntry(TreeCompare, ContextRow, ActiveSide);
  if (!e || !e->IsFolder() || !TreeCompare.Display.Row(ContextRow)->IsFolderPair()) return;
  SetBaseFolder(ActiveSide, FullPath(e));
}

// ---------------------------------------------------------------- time zones

void TMainForm::TimeZoneBtnClick(TSide side) {
  if (ActiveSide != side) {
    ActiveSide = side;
    UpdateHeaders();
  }
  Modify1->setVisible(CurrentSession.GetTimeZone(side) != 0);
  THeader* h = Pick(side, Header1, Header2);
  QWidget* anchor = h->TimeZoneAdjust->isVisible() ? static_cast<QWidget*>(h->TimeZoneAdjust) : h;
  TimeZonePopup->popup(anchor->mapToGlobal(anchor->rect().bottomLeft()));
}

void TMainForm::SetTimeZoneClick(int hours) {
  CurrentSession.SetTimeZone(ActiveSide, hours);
  UpdateCaption();  // a changed offset leaves the session untitled
  RefreshComparison();
  UpdateCommands();
}

void TMainForm::Modify1Click() {
  if (ShowMessage(MsgKind::Confirmation, "Change actual timestamps to match display?",
                  MsgButtons::YesNo) != Answer::Yes)
    return;
  const int hours = CurrentSession.GetTimeZone(ActiveSide);
  for (int row : SelectedRows()) {
    TEntry* e = RowEntry(TreeCompare, row, ActiveSide);
    if (e && e->Parent) e->Parent->Mechanism->ShiftTime(e, hours);
  }
}

// ---------------------------------------------------------------- file operations

void TMainForm::RenameClick() {
  TEntry* e = RowEntry(TreeCompare, ContextRow, ActiveSide);
  if (!e) return;
  if (RenameWithDialog(TreeCompare, e)) UpdateCommands();
}

void TMainForm::CopyBtnClick(TSide from) {
  MakeBackups = MakeBackups1->isChecked();
  TRowSelection selection = CurrentSelection();
  const bool copied = CopySelection(TreeCompare, selection, from);
  ApplySelection(selection);
  if (copied) UpdateFreeSpace();
  UpdateCommands();
}

void TMainForm::DeleteBtnClick() {
  TRowSelection selection = CurrentSelection();
  DeleteSelection(TreeCompare, selection);
  ApplySelection(selection);
  UpdateFreeSpace();
  UpdateCommands();
}

void TMainForm::QuickCompareClick() {
  repaint();  // the menu or popup goes before the run starts
  ExecuteQuickCompare(this, TreeCompare, CurrentSelection());
  TreeCompare.RefreshDisplay();
  UpdateCommands();
}

void TMainForm::PrintBtnClick() { ExecuteFolderReport(this, TreeCompare, TreeCompare.Filters); }

// ---------------------------------------------------------------- cutoff

void TMainForm::CutoffChanged() {
  SetCutoffTime1->setText(CutoffMenuCaption(TreeCompare));
  if (!CurrentSession.Name.empty() && TreeCompare.Root->Expanded) TreeCompare.RefreshDisplay();
  UpdateCommands();
  LegendBox->update();
}

void TMainForm::SetCutoffTimeClick() {
  if (ExecuteCutoffDialog(this, TreeCompare)) CutoffChanged();
}

void TMainForm::AcquireCutoffClick() {
  if (qv::gui::AcquireCutoff(TreeCompare, ContextRow, ActiveSide)) CutoffChanged();
}

// ---------------------------------------------------------------- sessions

void TMainForm::RebuildRecentSessions() {
  for (QAction* a : RecentSessions) {
    FileMenu->removeAction(a);
    a->deleteLater();  // one of them may be the item being clicked
  }
  RecentSessions.clear();
  std::vector<std::string> captions = RecentSessionCaptions(SessionList);
  if (captions.empty()) return;
  RecentSessions.push_back(FileMenu->addSeparator());
  for (const std::string& c : captions) {
    QString caption = FromEngine(c);
    RecentSessions.push_back(
        AddCommand(FileMenu, caption, [this, caption] { RecentSessionClick(caption); }));
  }
}

void TMainForm::RecentSessionClick(const QString& caption) {
  const int index = SessionList.IndexOfName(RecentSessionName(ToEngine(caption)));
  if (index < 0) return;
  LoadSession(index);
  RebuildRecentSessions();
  CurrentSession.ValidateFolders();
  SaveSessionList();
  UpdateCaption();
  UpdateFilterButtons();
  RefreshComparison();
  if (CurrentSession.ExpandAll()) ExpandBtnClick();
  ListBox->setFocus();
}

// ---------------------------------------------------------------- mouse and keys

void TMainForm::ShowFunctionsPopup(QPoint viewportPos) {
  if (model_->rowCount() == 0) return;
  SelectItemAtMouse(ListBox, viewportPos);
  UpdateCommands();
  QMenu* popup = LinkPending() ? LinkPopup : FunctionsPopup;
  popup->popup(ListBox->viewport()->mapToGlobal(viewportPos));
}

void TMainForm::ListBoxMouseDown(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const TSide side = pos.x() > ListBox->viewport()->width() / 2 ? TSide::Right : TSide::Left;
  if (side != ActiveSide) {
    ActiveSide = side;
    UpdateHeaders();
  }
  if (e->button() == Qt::RightButton) ShowFunctionsPopup(pos);
}

bool TMainForm::ListBoxKeyDown(QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (key == Qt::Key_Delete) {
    Run([this] { DeleteBtnClick(); });
    return true;
  }
  if (key == Qt::Key_Menu) {
    QModelIndex cur = ListBox->currentIndex();
    if (cur.isValid()) {
      QRect r = ListBox->visualRect(cur);
      const int x = (ActiveSide == TSide::Right ? ListBox->viewport()->width() / 2 : 0) + 10;
      ShowFunctionsPopup(QPoint(x, r.top() + r.height() - 2));
    }
    return true;
  }
  if (mods == Qt::ControlModifier) {
    if (key == Qt::Key_Right || key == Qt::Key_Left) {
      QToolButton* b = key == Qt::Key_Right ? CopyRightBtn : CopyLeftBtn;
      if (b->isEnabled()) Run([this, key] { CopyBtnClick(key == Qt::Key_Right ? TSide::Left : TSide::Right); });
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Run([this] { ExpandFromHereClick(); });
      return true;
    }
    return false;
  }
  if (key == Qt::Key_Right || key == Qt::Key_Left) {
    if (mods == Qt::NoModifier) {
      ActiveSide = key == Qt::Key_Right ? TSide::Right : TSide::Left;
      UpdateHeaders();
      Statusbar->update();
    }
    return true;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
    Run([this] { ListBoxDblClick(); });
    return true;
  }
  if (key == Qt::Key_Space && mods == Qt::NoModifier) {
    Run([this] { Link1Click(); });
    return true;
  }
  return false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ListBox->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    ListBoxMouseDown(me);
    return me->button() == Qt::RightButton;
  }
  if (watched == ListBox && e->type() == QEvent::KeyPress)
    return ListBoxKeyDown(static_cast<QKeyEvent*>(e));
  if (watched == ListBox && e->type() == QEvent::ContextMenu) return true;
  for (THeader* h : {Header1, Header2}) {
    if (watched != h && watched != h->Text) continue;
    if (e->type() == QEvent::MouseButtonPress && ActiveSide != h->Side) {
      ActiveSide = h->Side;
      UpdateHeaders();
    } else if (e->type() == QEvent::MouseButtonDblClick) {
      ActiveSide = h->Side;
      Run([this] { BrowseClick(); });
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

}  // namespace qv::gui
