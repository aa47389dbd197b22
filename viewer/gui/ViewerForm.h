// The file viewer's window: two text files side by side, aligned by the text
// engine, with edits marked on rows, saving, navigation, find and the
// clipboard. Its dialogs, list widgets, model and row painting have headers of
// their own, included here. The members are defined by concern: ViewerForm.cpp
// (the window, its layout, painting and status), ViewerMenus, ViewerLoading,
// ViewerSaving, ViewerNavigation (with find), ViewerCommands and ViewerPrompts.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form/core/FormStream.h"
#include "options/gui/ViewerProperties.h"
#include "report/core/DifferencesReport.h"
#include "report/gui/ReportDlg.h"
#include "shell/core/QVProcs.h"
#include "text/core/TextComparison.h"
#include "text/core/TextEncoding.h"
#include "viewer/core/ViewerSettings.h"
#include "viewer/core/ViewerText.h"
#include "viewer/gui/OverviewStrip.h"
#include "viewer/gui/RowPainter.h"
#include "viewer/gui/ViewerDialogs.h"
#include "viewer/gui/ViewerList.h"
#include "viewer/gui/ViewerModel.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;

namespace qv::gui {

class TToolbarControl;

class TViewerForm : public QDialog, public IViewerOptionsWindow {
  Q_OBJECT
 public:
  explicit TViewerForm(QWidget* parent = nullptr);
  ~TViewerForm() override;

  // What "Viewer Options" starts from and sets.
  QWidget* OptionsOwner() override { return this; }
  const TViewerSettings& OptionsSettings() const override { return Settings; }
  QPalette OptionsPalette() const override;
  QFont OptionsFont() const override;
  void ApplyOptionsSettings(const TViewerSettings& settings) override;

  TSides<std::string> FileName;
  TSides<bool> ReadOnly;
  TSides<bool> Modified;
  TSides<bool> Editable;
  TSides<int64_t> FileTime;
  // The folder each side's file was read from: a save writes only there.
  TSides<platform::TReplaceOptions> FileFolder;
  std::string MergeOutput;
  bool NoEdit = false;
  bool SavedSomething = false;
  TViewerSettings Settings;
  int MaxWidth = 0;
  int ScrollCol = 0;
  int DividerOffset = 0;
  int32_t LinkLeftRow = -1, LinkRightRow = -1;

  TTextComparison& Comparison() { return *cmp_; }
  // Shown, and the files not read yet: they are once the window is up.
  bool LoadPending() const { return loadOnShow_; }
  const TDisplayItems& Items() const { return items_; }
  TReportDisplay DisplayMode() const { return mode_; }
  bool ShowWhitespace() const { return whitespace_; }
  int SectionCount() const { return sections_; }

  // Loading and display.
  void LoadFiles();
  void ReloadFiles();
  void RunComparison();
  void BuildDisplay(int topIndex);
  void SetDisplayMode(TReportDisplay mode);
  void SetShowWhitespace(bool on);
  // The encoding a side without a byte-order mark that is not UTF-8 is read
  // as (Bytes: as it is); choosing another reads both files again, after
  // asking when there are edits.
  void SetChosenEncoding(TTextEncoding e);
  TTextEncoding ChosenEncoding() const { return chosenEncoding_; }
  void UpdateModified();
  void UpdateLineNumbers();
  void RememberPosition();
  void RestorePosition();
  void ScrollLeft(int n);
  void ScrollRight(int n);
  int VisibleColumns() const;
  int PageStep() const;
  void MoveDivider(int offset);
  void CheckFilesChanged();
  void DropFiles(const std::vector<std::string>& names, int x);

  // Editing and saving.
  void MarkRows(TLineEdit edit);
  Answer SaveSideFile(TSide side, bool saveAs);
  void SaveBtnClick(bool saveAs = false);
  void OpenFileClick();
  void RefreshBtnClick();
  // Edits the session's rules set and compares again under it.
  void RulesBtnClick();
  // "&Viewer Options..." and SetPropertiesBtn: the options dialog on Settings.
  void SetPropertiesBtnClick();
  // Shows what Settings holds now (font, colours, lines); compares again when
  // a new row limit changes what the comparison holds.
  void ApplySettings();
  // The list's font for a stored font: fixed pitch, whole-pixel advances.
  static QFont ListFontOf(const TStoredFont& stored);
  void Link1Click();
  void OpenWithClick(const QString& caption);

  // Navigation.
  void NextBtnClick();
  // Marks and shows the first difference, saying nothing when there is none.
  bool GoToFirstDifference();
  void PrevBtnClick();
  void SelectRow(int item, bool caretOnly);
  void GoToBtnClick();
  bool GoToLine(int number, TSide side);
  void FindBtnClick();
  void FindDialogFind();
  // Finds the dialog's text from the current item on, down or up, going on
  // from the other end past the last item.
  void FindText(bool upward);
  void SelectSection(int item);
  // The items of the difference Next/Previous Difference last went to, marked
  // on the rows in either select style; {-1, -1} when there is none.
  std::pair<int, int> CurrentDifference() const;
  // Scrolls the list so that `item` stands in its middle (the overview strip's click).
  void ScrollToItem(int item);

  // The clipboard, the report and the counts.
  void CopyRowsToClipboard();
  void ReportBtnClick();
  // "Save as Patch...": the unified diff of the two files as saved, written
  // to the file the save dialog gives.
  void SavePatchClick();
  using TCounts = TRowKindCounts;
  TCounts ComparisonCounts() const;

  // The selected items in order, and the current one (-1 for none).
  std::vector<int> SelectedItems() const;
  int CurrentItem() const;
  void SetCurrentItem(int item, bool select);

  // Closes after asking about unsaved changes (Escape, "&Close").
  void reject() override;

  void LayoutStatusBar();
  // Paints one row (RowPainter.h) and notes its width in MaxWidth; the
  // delegate calls it.
  void ListBoxDrawItem(QPainter* p, const QRect& rect, int item, bool selected, bool focused);
  // Where the halves meet in list coordinates.
  int DividerX() const;

  TViewerList* ListBox;
  TViewerModel* Model;
  TViewerHeader* Header;
  TOverviewStrip* Overview;
  QWidget* StatusBar;
  QLabel* LineNum1 = nullptr;
  QLabel* LineNum2 = nullptr;
  QLabel* Info1;
  QLabel* Info2;
  QLabel* Summary;
  QScrollBar* ScrollBar;
  TToolbarControl* ViewerToolbar;
  QMenuBar* MainMenu;
  QMenu* FunctionsPopup;
  QMenu* EncodingMenu;  // View's "Encoding Without a Mark"
  TFindDialog* FindDialog;
  TSyncProgress* SyncProgress;
  QAction *SaveAct, *SaveAsAct, *BackupAct, *ShowAllAct, *JustChangesAct, *JustMajorChangesAct,
      *ShowWhitespaceAct, *CopyRightAct, *CopyLeftAct, *DeleteLeftAct, *DeleteRightAct, *UndoAct,
      *ReportAct, *SavePatchAct, *ToolbarAct, *StatusbarAct, *OpenWithAct, *FindPreviousAct, *RulesAct,
      *ViewerOptionsAct;

 protected:
  // The dialogs a command opens; tests answer them without a window.
  virtual bool AskSaveFileName(TSide side, std::string& name);
  virtual bool AskOpenFileName(TSide side, std::string& name);
  virtual TClipboardChoice AskClipboardChoice();
  virtual bool AskGoToLine(int& number, TSide& side);
  // 0 cancelled, 2 a file (name in `file`), 3 the clipboard.
  virtual TReportDest AskReportDestination(std::string& file);
  // The file a patch is saved to; `name` holds the one offered.
  virtual bool AskPatchFileName(std::string& name);
  virtual void ShowComparisonInfo(const TCounts& counts);

  void showEvent(QShowEvent* e) override;
  void customEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  friend class TViewerList;
  void CreateMenus();
  void ReadSide(TSide side);
  void UpdateEditCommands();
  void OnProgress(int32_t leftCount, int32_t rightCount, int32_t lastLeft, int32_t lastRight,
                  int32_t curLeft, int32_t curRight, int32_t requirement, bool& abort);
  void ShowPopup(const QPoint& globalPos);
  bool FormCloseQuery();
  void SaveSettings();
  void ClearDisplay();
  // Empties the list and lets go of both files' text.
  void FreeFiles();
  // True when the window's events are due to be handled again.
  bool PumpDue();
  int ItemHeight() const;
  int CharWidth() const;
  // What every row is painted with now.
  TRowStyle RowStyle() const;
  void MarkCurrentDifference(int item);
  void UpdateOverviewRange();

  std::unique_ptr<TTextComparison> cmp_;
  TSides<std::unique_ptr<TMemoryStream>> stream_;
  // The wrapping of a side read from a binary form file: it is shown as
  // text and saved in binary again.
  TSides<std::optional<TFormFraming>> form_;
  // The encoding of a side read from a text with a byte-order mark: it is
  // shown as UTF-8 and saved in its encoding again.
  TSides<TTextEncoding> encoding_;
  TTextEncoding chosenEncoding_ = TTextEncoding::Bytes;
  TDisplayItems items_;
  TReportDisplay mode_ = TReportDisplay::ShowAll;
  bool whitespace_ = false;
  int sections_ = 0;
  bool shown_ = false;
  bool checkingFiles_ = false;
  int linkLine_ = 0;
  // Sides written by a save whose other side failed: their edits stay on the
  // rows, beside the failed side's, and are not written again.
  TSides<bool> written_;
  bool loadOnShow_ = false;  // the first load waits until the window is up
  bool saveFailed_ = false;
  // What Summary shows, and the item a search note stands for (-1: none).
  QString summaryText_;
  int noteItem_ = -1;
  std::chrono::steady_clock::time_point pumped_{};
  // The result rows of the current difference, -1 for none.
  int32_t currentFirstRow_ = -1, currentLastRow_ = -1;
  // RememberPosition
  int rememberOffset_ = 0, rememberLeft_ = 1, rememberRight_ = 1;
  QPixmap copyRight_, copyLeft_;
};

// Opens the internal viewer modally on the pair, with the command line's
// mergeoutput and noedit options. Answers 1 when a file was saved, else 0.
// It is the engine's InternalViewer (openwith/core/OpenWith.h) once the GUI
// library is loaded, so qv::ViewFilePair reaches it.
int RunInternalViewer(const std::string& left, const std::string& right);

}  // namespace qv::gui
