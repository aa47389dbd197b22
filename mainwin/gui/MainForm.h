// The folder window: the comparison of the two base folders as one list, with
// the side headers, the colour legend and the status bar.
#pragma once

#include <QFrame>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <unordered_set>

#include "mainwin/core/RowStyle.h"
#include "mainwin/gui/PairList.h"
#include "options/gui/MainProperties.h"
#include "toolbar/gui/ToolbarControl.h"

#include "fileops/core/FileOps.h"
#include "mainwin/core/Commands.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QToolButton;

namespace qv::gui {

class TMainForm;

// One side's header: browse button, base folder text, time-zone button.
class THeader : public QFrame {
  Q_OBJECT
 public:
  THeader(TSide side, QWidget* parent);
  TSide Side;
  QToolButton* Browse;
  QLabel* Text;
  QToolButton* TimeZoneAdjust;
  void SetHighlight(bool on);
};

// A paint box that asks its window to paint it.
class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
 signals:
  void Paint(QPainter& p);
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
};

// Right-button selection in a side-by-side list: the row under `pos`
// (viewport coordinates) becomes selected, the others are dropped unless it
// already was; ContextRow and ActiveSide follow the pointer.
void SelectItemAtMouse(QListView* list, QPoint pos);

class TMainForm : public QMainWindow, public IMainOptionsWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // What "Main Window Options" shows and sets.
  QWidget* OptionsOwner() override { return this; }
  TMainWindowLook OptionsLook() const override;
  void ApplyOptionsLook(const TMainWindowLook& look, bool compareAgain) override;

  // Rebuilds the comparison from CurrentSession; nothing while it has no name.
  void RefreshComparison();
  // Edits the session's rules set; new criteria compare again.
  void RulesBtnClick();
  void UpdateCommands();
  void UpdateStatusTexts();
  void UpdateHeaders();
  void UpdateCaption();
  void UpdateFreeSpace();
  void InvalidateRow(int row);
  // Shows the options just set: repaints, compares again when `compareAgain`,
  // rebuilds the Open With menus and draws the buttons flat or raised.
  void ApplyOptions(bool compareAgain);
  void ApplyFlatButtons();

  QWidget* HeaderPanel;
  THeader* Header1;
  THeader* Header2;
  QListView* ListBox;
  QFrame* Legend;
  TPaintBox* LegendBox;
  TPaintBox* Statusbar;
  QTimer Timer;

  TPairListModel* Model() const { return model_; }
  TRowPaintSettings& PaintSettings() { return paint_; }
  const std::string& LeftStatusText() const { return leftStatus_; }
  const std::string& RightStatusText() const { return rightStatus_; }
  double LeftFreeSpace = 0, RightFreeSpace = 0;
  bool SelectRightNewer = false;
  bool SettingsLoaded = false;
  bool ShowArchive = false;
  bool TimeButtons = false;
  bool ColorSpots = true;

  // Each command is one action (CommandTable.cpp lists them); a toolbar
  // button shows its command's action. The toolbar row and its buttons,
  // named as designed:
  TToolbarControl* MainToolbar;
  QToolButton* SessionBtn;
  QToolButton* FilterBtn[8];  // ShowAnyBtn ... ShowNewerBtn, one always down
  QToolButton* ExpandBtn;
  QToolButton* CollapseBtn;
  QToolButton* RefreshBtn;
  QToolButton* SelectAllBtn;
  QToolButton* SelectNewerBtn;
  QToolButton* QuickCompareBtn;
  QToolButton* CopyRightBtn;
  QToolButton* CopyLeftBtn;
  QToolButton* DeleteBtn;
  QToolButton* BackupBtn;
  QToolButton* SetPropertiesBtn;
  QToolButton* PrintBtn;
  QToolButton* CloseBtn;
  QToolButton* SortBtn[4];  // SortByNameBtn ... SortBySizeBtn
  QToolButton* RulesBtn;

  // Main menu; the list's popup shows the same actions.
  QMenu* FileMenu;
  QAction* SessionSettings1;
  QAction* OpenInViewer1;
  QAction* OpenWith1;
  QAction* Link1;
  QAction* QuickCompare1;
  QAction* CopyRight1;
  QAction* CopyLeft1;
  QAction* Delete1;
  QAction* Rename1;
  QAction* MakeBackups1;
  QAction* Print1;
  QAction* ComparisonInfo1;
  QAction* Snapshot1;
  QAction* SavePatch1;
  QAction* Exit1;
  QAction* FindFilename1;
  QAction* SetCutoffTime1;
  QAction* SelectAll1;
  QAction* SelectNewer1;
  QAction* AdjustTime1[2];  // left, right
  QAction* ShowFilter1[8];
  QAction* ShowToolbar1;
  QAction* ConfigureToolbar1;
  QAction* ShowStatusbar1;
  QAction* ShowLegend1;
  QAction* ExpandAll1;
  QAction* CollapseAll1;
  QAction* Refresh1;
  QAction* SortBy1[4];
  QAction* FileComparisonRules1;
  QAction* MainOptions1;
  QAction* HelpTopics1;
  QAction* About1;
  // The recent sessions after "E&xit", separator first.
  std::vector<QAction*> RecentSessions;

  // Popups and their own commands.
  QMenu* FunctionsPopup;
  QAction* PopupLink;  // starts a link; the menu's Link also completes one
  QAction* PopupN1;
  QAction* AcquireCutoff1;
  QAction* ExpandFromHere;
  QAction* NewBaseFolder;
  QMenu* LinkPopup;
  QAction* LinkOpen1;
  QAction* CancelLink1;
  QMenu* TimeZonePopup;
  QAction* Modify1;
  QAction* TimeZoneItem(int hours) const;  // the item of +12:00 ... -12:00

  // Session Settings: the dialog, then the comparison of the chosen session.
  void SessionBtnClick();
  void RecentSessionClick(const QString& caption);
  void RebuildRecentSessions();

  // The commands.
  void ApplyDisplayFilter();
  void UpdateFilterButtons();
  void ShowFilterClick(int filter);
  void SelectAllClick();
  void SelectNewerBtnClick();
  void ListBoxDblClick();
  void ExpandBtnClick();
  void CollapseBtnClick();
  void ExpandFromHereClick();
  // Opens the archive file of a file row as a folder, or says why not.
  void OpenArchive(TEntryCompare* pair);
  void RefreshBtnClick();
  void SortByClick(int order);
  void BrowseClick();
  void NewBaseFolderClick();
  void TimeZoneBtnClick(TSide side);
  void SetTimeZoneClick(int hours);
  void Modify1Click();
  void RenameClick();
  void QuickCompareClick();
  // Link: start one, complete the pending one, or cancel it.
  void Link1Click();
  void PopupLinkClick();
  void LinkOpen1Click();
  void CancelLink1Click();
  bool LinkPending() const { return paint_.Link.Side.has_value(); }
  void OpenWithClick(const QString& caption);
  void BuildOpenWithMenus();
  void PrintBtnClick();
  void SetCutoffTimeClick();
  void AcquireCutoffClick();
  // After the cutoff changed: its caption, the rows, the commands, the legend.
  void CutoffChanged();
  void CopyBtnClick(TSide from);
  void DeleteBtnClick();
  void ShowPartClick();
  // The rows selected in the list, in order.
  std::vector<int> SelectedRows() const;
  TRowSelection CurrentSelection() const;
  void ApplySelection(const TRowSelection& selection);
  int DisplayFilterShown() const;

  // Base folders dropped on the window: the first goes to the side under
  // `pos` (window coordinates), the second to the other side.
  void DropFolders(const QStringList& paths, QPoint pos);

 signals:
  // Posted at start-up when the Session Settings dialog is to open.
  void SessionSettingsRequested();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void FormShow();
  void FormActivate();
  void ReadSettings();
  void WriteSettings();
  void LoadSession(int index);
  void LegendBoxPaint(QPainter& p);
  void StatusbarPaint(QPainter& p);
  void TimerTimer();
  void UpdateTimeZoneButtons();
  void FormResize();
  void CreateCommands();  // the actions and the toolbar buttons showing them
  void CreateMenus();
  void CreateToolbar();
  void CreatePopups();
  void ListBoxMouseDown(QMouseEvent* e);
  bool ListBoxKeyDown(QKeyEvent* e);
  void ShowFunctionsPopup(QPoint viewportPos);
  void SetBaseFolder(TSide side, const std::string& path);
  void SetSelectedRows(const std::vector<int>& rows);
  // Runs a command; an error it raises is shown, not passed to Qt.
  void Run(const std::function<void()>& command);
  QAction* AddCommand(QMenu* menu, const QString& caption, const std::function<void()>& command);

  uint64_t pendingRefreshPair_ = 0;  // the Serial of the pair opened in an external application
  bool openWithAvailable_ = false;
  bool listSuspended_ = false;  // the engine is changing the rows in a batch
  // A batch of row changes reaches Qt as one reset; the selected pairs and
  // the current one are noted before and selected again after it, by their
  // serials: a re-read frees pairs, and a new one in the same memory is not
  // the row the user selected.
  void KeepSelection();
  void RestoreSelection();
  std::unordered_set<uint64_t> keptSelection_;
  uint64_t keptCurrent_ = 0;
  std::vector<QToolButton*> toolButtons_;
  QAction* timeZoneItems_[25] = {};

  TPairListModel* model_;
  TPairDelegate* delegate_;
  TRowPaintSettings paint_;
  std::string leftStatus_, rightStatus_;
  int statusBusy_ = 0;
  bool statusRestart_ = false;
  bool firstActivation_ = true;
  bool shown_ = false;
};

}  // namespace qv::gui
