// The folder window's commands: what each one does, the state UpdateCommands
// gives them, and the mouse and the keys of the list. The table of commands
// and the menus, popups and toolbar built from it are in CommandTable.cpp.
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include "fileops/core/FileOps.h"
#include "folders/core/FoldMech.h"
#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/SnapshotSide.h"
#include "mainwin/gui/CutoffDlg.h"
#include "mainwin/gui/MainForm.h"
#include "mainwin/gui/ReportForm.h"
#include "openwith/core/OpenWith.h"
#include "openwith/gui/OpenWithMenu.h"
#include "report/gui/ReportDlg.h"
#include "rules/gui/RulesProperties.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/FolderBrowse.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "sides/core/ArchiveSide.h"

namespace qv::gui {

namespace {

// Checks one item of a choice (a display filter, a sort order) and clears
// the others.
template <size_t N>
void CheckOnly(QAction* (&items)[N], int on) {
  // An `on` outside 0 to N-1 matches no item and leaves them all unchecked.
  for (size_t i = 0; i < N; ++i) items[i]->setChecked(static_cast<int>(i) == on);
}

}  // namespace

// Points ContextRow and ActiveSide at the place under the mouse, for the commands that act on one
// entry. A position below the last row leaves ContextRow at -1 and keeps both the selection and
// the active side. A row already selected keeps the whole selection, so a popup can act on several
// rows.
void SelectItemAtMouse(QListView* list, QPoint pos) {
  QModelIndex at = list->indexAt(pos);
  ContextRow = -1;
  if (!at.isValid()) return;
  QItemSelectionModel* sel = list->selectionModel();
  if (!sel->isSelected(at)) {
    sel->select(at, QItemSelectionModel::ClearAndSelect);
  }
  // NoUpdate moves the current row without touching the selection just settled above.
  sel->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
  // Set here as well as by the currentChanged handler, since that signal does not come when the
  // clicked row is already the current one and ContextRow would stay at -1.
  ContextRow = at.row();
  // The exact middle counts as left: in a viewport 400 wide, x = 200 is left and x = 201 is right.
  ActiveSide = pos.x() > list->viewport()->width() / 2 ? TSide::Right : TSide::Left;
}

// ---------------------------------------------------------------- state

std::vector<int> TMainForm::SelectedRows() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& r : ListBox->selectionModel()->selection())
    for (int i = r.top(); i <= r.bottom(); ++i) rows.push_back(i);
  // The selection model keeps its ranges in no promised row order. Sorting gives the callers
  // ascending rows, which SetSelectedRows also needs to join neighbours into runs.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The selection as row numbers, with Focus at -1 when no row is current. The numbers hold only
// while the list keeps its order; KeepSelection goes by serial for the case where it does not.
TRowSelection TMainForm::CurrentSelection() const {
  TRowSelection sel;
  for (int r : SelectedRows()) sel.Select(r);
  sel.Focus = ListBox->currentIndex().row();
  return sel;
}

// Expects ascending rows and joins neighbours into ranges: 2, 3, 4, 7 becomes 2-4 and 7-7.
// Everything goes to the selection model in one call, so selectionChanged, and UpdateCommands with
// it, does not run once per row. An empty list clears the selection.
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
  // An operation may have shortened the list since the rows were noted, so numbers past its end
  // are dropped, and the focus is checked in the same way below.
  for (int r : selection.Rows())
    if (r >= 0 && r < model_->rowCount()) rows.push_back(r);
  SetSelectedRows(rows);
  if (selection.Focus >= 0 && selection.Focus < model_->rowCount())
    ListBox->selectionModel()->setCurrentIndex(model_->index(selection.Focus),
                                               QItemSelectionModel::NoUpdate);
}

// Called when the model suspends the list, while the old rows are still in place. Pairs are noted
// by serial, because neither their row numbers nor their pointers can be counted on once the rows
// change.
void TMainForm::KeepSelection() {
  keptSelection_.clear();
  for (int r : SelectedRows())
    if (const TEntryCompare* pair = model_->Pair(r)) keptSelection_.insert(pair->Serial);
  const TEntryCompare* current = model_->Pair(ListBox->currentIndex().row());
  // 0 stands for no current row; RestoreSelection relies on no pair carrying that serial.
  keptCurrent_ = current ? current->Serial : 0;
}

// The counterpart of KeepSelection: walks the new rows and selects those whose serial was noted.
// Pairs that left the list simply drop out. The walk runs in row order, so `rows` is ascending as
// SetSelectedRows requires.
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
  for (int f = 0; f < 8; ++f)
    if (ShowFilter1[f]->isChecked()) return f;
  // With no filter button checked the first filter applies.
  return 0;
}

// Brings menus, popups, toolbar, status bar and headers in line with the selection, the active
// side and the pending link. Commands call it when they finish, and so does a selection change
// outside a suspended list. The link is checked first because the items below depend on
// LinkPending.
void TMainForm::UpdateCommands() {
  // A copy, delete or re-read may have replaced the link's first entry: the
  // link follows its file, and ends with it rather than point at freed memory.
  if (LinkPending() && FollowLink(TreeCompare, paint_.Link) < 0) paint_.Link = {};
  UpdateTimeZoneButtons();
  const TCommandState s = ComputeCommandState(TreeCompare, SelectedRows(), ActiveSide);
  // Each command is one action, whose menu item, popup item and toolbar
  // button all show what is set here.
  OpenInViewer1->setEnabled(s.OpenEnabled);
  // An empty caption means the item keeps the text it had.
  if (!s.OpenCaption.empty()) OpenInViewer1->setText(FromEngine(s.OpenCaption));
  // Two conditions meet here: a file on the active side, and a menu that had something to offer
  // when BuildOpenWithMenus last ran.
  OpenWith1->setVisible(s.FileOnSide && openWithAvailable_);
  for (QAction* a : {QuickCompare1, CopyRight1, CopyLeft1, Delete1}) a->setEnabled(s.Any);
  for (QAction* a : {Link1, PopupLink}) a->setVisible(s.FileOnSide);
  if (LinkPending()) {
    LinkOpen1->setVisible(s.FileOnSide);
    LinkOpen1->setText(QStringLiteral("Open in Viewer with \"") +
                       FromEngine(RelativePath(paint_.Link.Entry)) + QStringLiteral("\""));
  }
  Rename1->setVisible(s.RenameVisible);
  AcquireCutoff1->setVisible(s.AcquireCutoffVisible);
  ExpandFromHere->setVisible(s.ExpandSubfoldersVisible);
  NewBaseFolder->setVisible(s.SetBaseFolderVisible);
  PopupN1->setVisible(s.PopupSeparatorVisible);
  MainToolbar->setVisible(ShowToolbar1->isChecked());
  Statusbar->setVisible(ShowStatusbar1->isChecked());
  Legend->setVisible(ShowLegend1->isChecked());
  UpdateStatusTexts();
  UpdateHeaders();
}

// ---------------------------------------------------------------- filters

void TMainForm::ApplyDisplayFilter() {
  TreeCompare.SetDisplayFilter(static_cast<TDisplayFilter>(DisplayFilterShown()));
  // FormShow comes through here before a session is loaded and the root opened. There is no list
  // to rebuild then, and the filter just stored takes effect when the root is expanded.
  if (!CurrentSession.Name.empty() && TreeCompare.Root->Expanded) TreeCompare.RefreshDisplay();
  FormResize();
  UpdateCommands();
}

void TMainForm::ShowFilterClick(int filter) {
  CheckOnly(ShowFilter1, filter);
  ApplyDisplayFilter();
}

// Carries the session's filter and backup setting over to the buttons. ApplyDisplayFilter reads
// the filter back from the buttons, so they must be set first.
void TMainForm::UpdateFilterButtons() {
  CheckOnly(ShowFilter1, SessionFilterButton(CurrentSession.DisplayFilter()));
  MakeBackups1->setChecked(CurrentSession.BackupBeforeCopy());
  ApplyDisplayFilter();
}

// ---------------------------------------------------------------- selection

void TMainForm::SelectAllClick() {
  ListBox->selectAll();
  UpdateCommands();
}

// Each click selects the newer files of the other side, since the flag flips after use.
// RefreshComparison sets the flag back to false, so a new comparison starts from the same side
// again.
void TMainForm::SelectNewerBtnClick() {
  SetSelectedRows(SelectNewerRows(TreeCompare, SelectRightNewer));
  SelectRightNewer = !SelectRightNewer;
  if (model_->rowCount() > 0)
    ListBox->selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
  UpdateCommands();
}

// ---------------------------------------------------------------- open, expand

namespace {

// A file in a snapshot has no contents to show or hand to an application.
bool RefusedInSnapshot(const TEntry* left, const TEntry* right) {
  // The refusal is the message itself; an empty one means the pair can be opened.
  const std::string refusal = SnapshotViewRefusal(left, right);
  if (refusal.empty()) return false;
  ShowMessage(MsgKind::Error, refusal);
  return true;
}

// A file row whose file on a folder side is an archive: Enter and Expand
// open it as a folder rather than as two files.
bool OpensAsArchive(const TEntryCompare* pair) {
  // One side being an archive is enough. The name or content is tested only for entries that are
  // neither in a store nor in a snapshot, as only those have a file on disk behind FullPath.
  if (pair->IsFolderPair()) return false;
  for (const TEntry* e : {pair->Left, pair->Right})
    if (e && !StoreOf(e) && !SnapshotOf(e) && LooksLikeArchive(FullPath(e))) return true;
  return false;
}

// The path a file is shown or handed on by: its own on disk; for a side off
// the disk a private read-only copy, so the viewer and applications read it
// as any file. `failed` after the message when no copy could be made.
std::string ShownPath(const TEntry* e, bool& failed) {
  // A side with no entry gives an empty path and is no failure, so an orphan opens against
  // nothing. Once `failed` is set later calls return at once, so two sides that both fail show one
  // message.
  if (!e || failed) return std::string();
  if (!StoreOf(e)) return FullPath(e);
  std::string error;
  std::string copy = LocalCopyOf(e, error);
  if (copy.empty()) {
    ShowMessage(MsgKind::Error, "Cannot open " + FullPath(e) + "\r" + error);
    failed = true;
  }
  return copy;
}

}  // namespace

// Opens the current row for a double click or Enter: a folder pair toggles between open and
// closed, an archive opens as a folder, and other files go to the viewer. The archive test has to
// come before the viewer, which would show the two files themselves.
void TMainForm::ListBoxDblClick() {
  TEntryCompare* pair = model_->Pair(ListBox->currentIndex().row());
  if (!pair) return;
  if (pair->IsFolderPair()) {
    auto* folder = static_cast<TFolderCompare*>(pair);
    if (folder->Expanded) TreeCompare.CollapsePair(folder);
    else TreeCompare.ExpandPair(folder);
    UpdateCommands();
    return;
  }
  if (OpensAsArchive(pair)) {
    OpenArchive(pair);
    return;
  }
  if (RefusedInSnapshot(pair->Left, pair->Right)) return;
  bool failed = false;
  const std::string left = ShownPath(pair->Left, failed);
  const std::string right = ShownPath(pair->Right, failed);
  if (failed) return;
  // The serial is kept because the list can change while the viewer is open and `pair` may then be
  // gone. ShownPair finds the pair again, or nothing if it has left the list.
  const uint64_t serial = pair->Serial;
  if (ViewFilePair(left, right) == 1)
    if (TEntryCompare* shown = ShownPair(TreeCompare, serial)) TreeCompare.RecheckPair(shown);
  // Opening a row in the ordinary way also gives up a half-made link.
  CancelLink1Click();
}

// ---------------------------------------------------------------- link

void TMainForm::PopupLinkClick() {
  // Remembers the file under ContextRow on the active side as the first half of a link, replacing
  // any earlier one. Folder rows and sides with no entry are ignored.
  TEntry* e = RowEntry(TreeCompare, ContextRow, ActiveSide);
  if (!e || TreeCompare.Display.Row(ContextRow)->IsFolderPair()) return;
  // The path and the serial are kept beside the pointer, since a re-read can replace the entry the
  // pointer names.
  paint_.Link = {ActiveSide, e, RelativePath(e), TreeCompare.Display.Row(ContextRow)->Serial};
  ListBox->viewport()->update();
  UpdateCommands();
}

// One command for both halves: the first use picks a file, the second opens it with the file
// chosen then.
void TMainForm::Link1Click() {
  if (LinkPending()) LinkOpen1Click();
  else PopupLinkClick();
}

// Opens the picked file together with the one under ContextRow. Choosing a folder or an empty side
// leaves the link pending so another row can be tried; every outcome after that ends the link,
// whether or not the viewer ran.
void TMainForm::LinkOpen1Click() {
  if (!LinkPending()) return;
  TEntry* e = RowEntry(TreeCompare, ContextRow, ActiveSide);
  if (!e || TreeCompare.Display.Row(ContextRow)->IsFolderPair()) return;  // stays pending
  // Read before the viewer runs, since afterwards ContextRow may stand for another pair.
  const uint64_t current = TreeCompare.Display.Row(ContextRow)->Serial;
  // The first half may have left the list since it was picked (a copy,
  // delete or re-read replaces entries); then there is nothing to open.
  const int linkRow = FollowLink(TreeCompare, paint_.Link);
  // Picking the same entry twice cancels. The other side of the same row is a different file and
  // opens normally.
  if (linkRow < 0 || (ActiveSide == paint_.Link.Side && e == paint_.Link.Entry)) {
    CancelLink1Click();
    return;
  }
  TEntryCompare* first = TreeCompare.Display.Row(linkRow);
  if (RefusedInSnapshot(paint_.Link.Entry, e)) {
    CancelLink1Click();
    return;
  }
  bool failed = false;
  // The first path is complete before the second is begun, so a failure on the linked file is seen
  // by the second call, which then does nothing.
  const std::string linked = ShownPath(paint_.Link.Entry, failed), other = ShownPath(e, failed);
  if (!failed && ViewFilePair(linked, other) == 1) {
    TreeCompare.RecheckPair(first);
    // When both halves came from one row, `shown` equals `first` and the pair is not read a second
    // time.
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
  // The caption is captured by value because the menu items outlive this call.
  auto handler = [this](const QString& caption) { Run([this, caption] { OpenWithClick(caption); }); };
  BuildOpenWithMenu(OpenWith1, true, handler);
  // Noted at once, because UpdateCommands later sets the same visibility from the selection and
  // the answer could no longer be read from the menu.
  openWithAvailable_ = OpenWith1->isVisible();
}

// Takes one of two ways. A name in SendToList starts an external application with the active
// side's file first; any other name runs a viewer with left before right and rechecks the pair
// when the result is 1.
void TMainForm::OpenWithClick(const QString& caption) {
  TEntryCompare* pair = model_->Pair(ListBox->currentIndex().row());
  if (!pair || pair->IsFolderPair()) return;
  if (RefusedInSnapshot(pair->Left, pair->Right)) return;
  const std::string name = OpenWithName(caption);
  bool failed = false;
  auto path = [&failed](const TEntry* e) { return ShownPath(e, failed); };
  if (SendToList.IndexOfName(name) >= 0) {
    const TEntry* mine = pair->Entry(ActiveSide);
    const TEntry* other = pair->Entry(Other(ActiveSide));
    const std::string minePath = path(mine), otherPath = path(other);
    if (failed) return;
    // The external application's changes are picked up in changeEvent, when this window becomes
    // active again. The serial is set before the launch so that an early activation change finds
    // it.
    pendingRefreshPair_ = pair->Serial;
    RunExternalApp(name, minePath, otherPath, 1);
    return;
  }
  const uint64_t serial = pair->Serial;
  const std::string left = path(pair->Left), right = path(pair->Right);
  if (!failed && RunViewer(name, left, right) == 1)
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

void TMainForm::OpenArchive(TEntryCompare* pair) {
  std::string error;
  if (!OpenArchiveRow(TreeCompare, pair, error)) ShowMessage(MsgKind::Error, error);
  UpdateCommands();
}

void TMainForm::ExpandFromHereClick() {
  // An archive file of a folder side, the one row chosen, opens as a folder.
  if (const std::vector<int> rows = SelectedRows(); rows.size() == 1)
    if (TEntryCompare* pair = TreeCompare.Display.Row(rows[0]); pair && OpensAsArchive(pair)) {
      OpenArchive(pair);
      return;
    }
  // Opening a pair moves the rows below it; the pairs themselves stay.
  for (TFolderCompare* pair : ExpandSubfolderPairs(TreeCompare, SelectedRows())) {
    // The pairs to open were gathered before the first one is expanded, so subfolders that appear
    // during the loop are not added to it.
    TreeCompare.ExpandAll(pair);
    // Cancelling skips the pairs still to come; those already opened stay open.
    if (CancelRequested) break;
  }
  UpdateCommands();
}

void TMainForm::RefreshBtnClick() {
  RefreshComparison();
  UpdateCommands();
}

// The order is stored before the refresh, which rebuilds the list with it.
void TMainForm::SortByClick(int order) {
  TreeCompare.SortOrder = static_cast<TSortOrder>(order);
  CheckOnly(SortBy1, order);
  RefreshBtnClick();
}

// The item has already changed its check mark; UpdateCommands reads the marks and shows or hides
// the toolbar, status bar and legend.
void TMainForm::ShowPartClick() { UpdateCommands(); }

// ---------------------------------------------------------------- base folders

void TMainForm::SetBaseFolder(TSide side, const std::string& path) {
  if (side == TSide::Left) CurrentSession.SetLeftFolder(path);
  else CurrentSession.SetRightFolder(path);
  UpdateCaption();
  RefreshComparison();
  ListBox->setFocus();
}

void TMainForm::BrowseClick() {
  // Held in a local so that the title, the starting folder and the result all belong to one side,
  // whatever happens to ActiveSide while the dialog is open.
  const TSide side = ActiveSide;
  TFolderBrowse browse;
  browse.Title = side == TSide::Left ? QStringLiteral("Select Left Base Folder")
                                     : QStringLiteral("Select Right Base Folder");
  browse.Directory =
      FromEngine(side == TSide::Left ? CurrentSession.LeftFolder : CurrentSession.RightFolder);
  if (browse.Execute(this)) SetBaseFolder(side, ToEngine(browse.Directory));
}

void TMainForm::NewBaseFolderClick() {
  // Works on ContextRow, not the selection. The row must be a folder pair with a folder on the
  // active side; an orphan's empty side does nothing.
  TEntry* e = RowEntry(TreeCompare, ContextRow, ActiveSide);
  if (!e || !e->IsFolder() || !TreeCompare.Display.Row(ContextRow)->IsFolderPair()) return;
  // A folder inside a snapshot, an archive, a revision or a remote becomes
  // the base inside it.
  const TSideStore* store = StoreOf(e);
  if (const TSideKind kind = SnapshotOf(e) ? TSideKind::Snapshot
                             : store       ? store->Kind()
                                           : TSideKind::Folder;
      kind != TSideKind::Folder) {
    // A plain folder does not get here. For the others the kind is stored with the path, since
    // RefreshComparison opens each side by its kind.
    CurrentSession.SetSide(ActiveSide, FullPath(e), kind);
    UpdateCaption();
    RefreshComparison();
    ListBox->setFocus();
    return;
  }
  SetBaseFolder(ActiveSide, FullPath(e));
}

// ---------------------------------------------------------------- time zones

void TMainForm::TimeZoneBtnClick(TSide side) {
  // The popup's commands act on ActiveSide, so it has to name this header's side before the popup
  // opens.
  if (ActiveSide != side) {
    ActiveSide = side;
    UpdateHeaders();
  }
  // With an offset of zero there is nothing to carry over to the files.
  Modify1->setVisible(CurrentSession.GetTimeZone(side) != 0);
  THeader* h = Pick(side, Header1, Header2);
  // The button is hidden when the offset is zero and TimeButtons is off; the popup then hangs from
  // the header itself.
  QWidget* anchor = h->TimeZoneAdjust->isVisible() ? static_cast<QWidget*>(h->TimeZoneAdjust) : h;
  TimeZonePopup->popup(anchor->mapToGlobal(anchor->rect().bottomLeft()));
}

void TMainForm::SetTimeZoneClick(int hours) {
  CurrentSession.SetTimeZone(ActiveSide, hours);
  UpdateCaption();  // a changed offset leaves the session untitled
  RefreshComparison();
  UpdateCommands();
}

// Writes the displayed offset into the files themselves, so it asks first. Selected rows with
// nothing on the active side are passed over, as is an entry without a parent, since the change
// goes through the parent's Mechanism.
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

// `from` is the source side, so copying to the right passes Left. The backup setting is carried
// over from the menu first, so the copy runs with what is checked now.
void TMainForm::CopyBtnClick(TSide from) {
  MakeBackups = MakeBackups1->isChecked();
  TRowSelection selection = CurrentSelection();
  const bool copied = CopySelection(TreeCompare, selection, from);
  // The rows may have moved or gone during the copy; ApplySelection drops numbers past the new
  // end.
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
  // The run can change a pair's status and so whether the display filter lets it through; the rows
  // are therefore chosen anew.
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

void TMainForm::RulesBtnClick() {
  TRulesProperties dlg(this);
  dlg.IniFileName = IniFileName();
  // The dialog gets pointers to the session's own rules, not copies.
  dlg.Criteria = &CurrentSession.FolderRules;
  dlg.Rules = &CurrentSession.TextRules;
  // The folder rules as text, taken before the dialog can change them. The same text afterwards
  // means the folders need not be read again.
  const std::string noted = CurrentSession.FolderRules.SaveToString();
  if (dlg.exec() != QDialog::Accepted) return;
  NamedRules.SetValue(CurrentSession.TextRules.Name,
                      StoredRulesValue(CurrentSession.FolderRules, CurrentSession.TextRules));
  if (CurrentSession.FolderRules.SaveToString() != noted) {
    RefreshComparison();
    UpdateCommands();
  }
}

void TMainForm::AcquireCutoffClick() {
  if (qv::gui::AcquireCutoff(TreeCompare, ContextRow, ActiveSide)) CutoffChanged();
}

// ---------------------------------------------------------------- sessions

void TMainForm::RebuildRecentSessions() {
  // The list includes the separator above the sessions, so that goes too and does not pile up with
  // each rebuild.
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
  // Looked up by name, since loading a session moves it to the top and shifts the positions of the
  // others. A name no longer in the list does nothing.
  const int index = SessionList.IndexOfName(RecentSessionName(ToEngine(caption)));
  if (index < 0) return;
  LoadSession(index);
  RebuildRecentSessions();
  CurrentSession.ValidateFolders();
  // Loading changed the order of the list, which is stored here.
  SaveSessionList();
  UpdateCaption();
  // Before the refresh, so the new rows are built under this session's filter.
  UpdateFilterButtons();
  RefreshComparison();
  // After the refresh, which opens only the root; until then there is nothing below it to expand.
  if (CurrentSession.ExpandAll()) ExpandBtnClick();
  ListBox->setFocus();
}

// ---------------------------------------------------------------- mouse and keys

void TMainForm::ShowFunctionsPopup(QPoint viewportPos) {
  if (model_->rowCount() == 0) return;
  SelectItemAtMouse(ListBox, viewportPos);
  // Must follow SelectItemAtMouse: which items show depends on the row and side it has just set.
  UpdateCommands();
  QMenu* popup = LinkPending() ? LinkPopup : FunctionsPopup;
  popup->popup(ListBox->viewport()->mapToGlobal(viewportPos));
}

// A press with any button makes the half under it active, even below the last row. Only the right
// button goes on to a popup; eventFilter leaves the left one to the list.
void TMainForm::ListBoxMouseDown(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const TSide side = pos.x() > ListBox->viewport()->width() / 2 ? TSide::Right : TSide::Left;
  if (side != ActiveSide) {
    ActiveSide = side;
    UpdateHeaders();
  }
  if (e->button() == Qt::RightButton) ShowFunctionsPopup(pos);
}

// Returns true for keys dealt with here and false for those the list should handle itself.
bool TMainForm::ListBoxKeyDown(QKeyEvent* e) {
  const int key = e->key();
  // Keys on the numeric pad carry this modifier; without masking it, Enter there would fail the
  // NoModifier test below.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  // Tested before any modifier, so Delete acts the same with Shift or Ctrl held.
  if (key == Qt::Key_Delete) {
    Run([this] { DeleteBtnClick(); });
    return true;
  }
  if (key == Qt::Key_Menu) {
    QModelIndex cur = ListBox->currentIndex();
    if (cur.isValid()) {
      QRect r = ListBox->visualRect(cur);
      // Ten pixels into the active half, so SelectItemAtMouse works out the same side again: with
      // a width of 400 and the right side active, x is 210, beyond the middle at 200.
      const int x = (ActiveSide == TSide::Right ? ListBox->viewport()->width() / 2 : 0) + 10;
      ShowFunctionsPopup(QPoint(x, r.top() + r.height() - 2));
    }
    return true;
  }
  if (mods == Qt::ControlModifier) {
    if (key == Qt::Key_Right || key == Qt::Key_Left) {
      QToolButton* b = key == Qt::Key_Right ? CopyRightBtn : CopyLeftBtn;
      // With the button disabled nothing is copied, but the key is still used up and does not
      // reach the list.
      if (b->isEnabled())
        Run([this, key] { CopyBtnClick(key == Qt::Key_Right ? TSide::Left : TSide::Right); });
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Run([this] { ExpandFromHereClick(); });
      return true;
    }
    // Other Ctrl combinations are left to the list and its own shortcuts.
    return false;
  }
  // Plain arrows switch the active side. With Shift or Alt they do nothing, yet are still kept
  // from the list.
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

// Sees events before the list and the headers do; true stops an event there, false lets it
// continue. Presses are watched on the viewport and keys on the list because that is where Qt
// delivers them.
bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ListBox->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    ListBoxMouseDown(me);
    // The right press is held back from the list, which would otherwise apply its own selection
    // rules on top of SelectItemAtMouse.
    return me->button() == Qt::RightButton;
  }
  if (watched == ListBox && e->type() == QEvent::KeyPress)
    return ListBoxKeyDown(static_cast<QKeyEvent*>(e));
  // The popup was already opened by the right press or the Menu key.
  if (watched == ListBox && e->type() == QEvent::ContextMenu) return true;
  for (THeader* h : {Header1, Header2}) {
    if (watched != h && watched != h->Text) continue;
    // A press only makes the side active and then goes on to the header; a double click also opens
    // the folder browser for that side.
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
