#include "viewer/gui/ViewerForm.h"

#include <cerrno>
#include <chrono>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "cli/core/Startup.h"
#include "openwith/core/OpenWith.h"
#include "openwith/gui/OpenWithMenu.h"
#include "platform/Errors.h"
#include "report/gui/PrintReport.h"
#include "report/gui/ReportDlg.h"
#include "rules/gui/RulesProperties.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "text/core/SaveSideFile.h"
#include "toolbar/gui/ButtonGlyphs.h"
#include "toolbar/gui/ToolbarControl.h"

namespace qv::gui {

namespace {
// The first load of a shown viewer.
const QEvent::Type kLoadEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

namespace {

const bool kInternalViewerInstalled = [] {
  InternalViewer = RunInternalViewer;
  return true;
}();

}  // namespace

// ---------------------------------------------------------------- the form

TViewerForm::TViewerForm(QWidget* parent) : QDialog(parent), cmp_(std::make_unique<TTextComparison>()) {
  setWindowTitle(QStringLiteral("File Viewer"));
  setObjectName(QStringLiteral("ViewerForm"));
  setWindowFlags(Qt::Window);
  setModal(true);
  setAcceptDrops(true);
  copyRight_ = CopyMarkGlyph(true);
  copyLeft_ = CopyMarkGlyph(false);
  cmp_->OnProgress = [this](TTextComparison&, int32_t lc, int32_t rc, int32_t ll, int32_t lr, int32_t cl,
                            int32_t cr, int32_t req,
                            bool& abort) { OnProgress(lc, rc, ll, lr, cl, cr, req, abort); };
  Settings.Read();
  cmp_->MaxRows = Settings.MaxRows;

  ListBox = new TViewerList(*this, this);
  ListBox->setFont(ListFontOf(Settings.Font));
  Model = new TViewerModel(*this, this);
  ListBox->setModel(Model);
  ListBox->setItemDelegate(new TViewerDelegate(*this, ListBox));
  Header = new TViewerHeader(*this, this);
  Overview = new TOverviewStrip(this);
  connect(Overview, &TOverviewStrip::ItemClicked, this, [this](int item) { ScrollToItem(item); });
  connect(ListBox->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { UpdateOverviewRange(); });
  connect(ListBox->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this] { UpdateOverviewRange(); });

  StatusBar = new QWidget(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFixedHeight(fontMetrics().height() + 8);
  auto label = [this](const char* name) {
    auto* l = new QLabel(StatusBar);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
  };
  LineNum1 = label("LineNum1");
  Info1 = label("Info1");
  Summary = label("Summary");
  LineNum2 = label("LineNum2");
  Info2 = label("Info2");
  ScrollBar = new QScrollBar(Qt::Horizontal, StatusBar);
  ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
  connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (v == ScrollCol) return;
    ScrollCol = v;
    ListBox->viewport()->update();
  });

  FindDialog = new TFindDialog(this);
  SyncProgress = new TSyncProgress(this);
  CreateMenus();

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->setMenuBar(MainMenu);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(Header);
  auto* listRow = new QHBoxLayout;
  listRow->setSpacing(0);
  listRow->addWidget(ListBox, 1);
  listRow->addWidget(Overview);
  column->addLayout(listRow, 1);
  lay->addWidget(new TToolbarDock(ViewerToolbar, body, this), 1);
  lay->addWidget(StatusBar);
  ViewerToolbar->setVisible(Settings.Toolbar);
  StatusBar->setVisible(Settings.Statusbar);
  resize(800, 560);
}

TViewerForm::~TViewerForm() = default;

void TViewerForm::CreateMenus() {
  MainMenu = new QMenuBar(this);
  ViewerToolbar = new TToolbarControl(QStringLiteral("ViewerToolbar"), this);
  ViewerToolbar->resize(400, 26);  // the design: 22-pixel buttons 2 pixels in
  int x = 2;
  auto act = [this](QMenu* menu, const char* text, auto slot, QKeySequence key = {}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  auto button = [this, &x](QAction* a, const char* name, const char* hint) {
    a->setIcon(ButtonGlyph(QString::fromLatin1(name)));
    a->setToolTip(QString::fromLatin1(hint));
    auto* b = new QToolButton(ViewerToolbar);
    b->setObjectName(QString::fromLatin1(name));
    b->setDefaultAction(a);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(22, 22);
    b->setFocusPolicy(Qt::NoFocus);
    b->move(x, 2);
    x += 22;
  };

  QMenu* file = MainMenu->addMenu(QStringLiteral("&File"));
  QAction* open = act(file, "&Open", [this] { OpenFileClick(); });
  SaveAct = act(
      file, "&Save...", [this] { SaveBtnClick(false); }, QKeySequence(Qt::CTRL | Qt::Key_S));
  SaveAsAct = act(file, "Save &As...", [this] { SaveBtnClick(true); });
  BackupAct =
      act(file, "&Backup Before Save", [this] { Settings.MakeBackups = BackupAct->isChecked(); });
  BackupAct->setCheckable(true);
  BackupAct->setChecked(Settings.MakeBackups);
  file->addSeparator();
  ReportAct = act(file, "Differences &Report", [this] { ReportBtnClick(); });
  act(file, "Comparison &Info", [this] { ShowComparisonInfo(ComparisonCounts()); });
  OpenWithAct = file->addAction(QStringLiteral("Open &With"));
  file->addSeparator();
  QAction* close = act(file, "&Close", [this] { reject(); });

  QMenu* edit = MainMenu->addMenu(QStringLiteral("&Edit"));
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
  ShowAllAct->setChecked(true);
  ShowWhitespaceAct =
      act(view, "Show &Whitespace", [this] { SetShowWhitespace(ShowWhitespaceAct->isChecked()); });
  ShowWhitespaceAct->setCheckable(true);
  view->addSeparator();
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
  help->addAction(QStringLiteral("&About"), this, [this] { ShowAboutBox(this); });

  button(SaveAct, "SaveBtn", "Save");
  button(ReportAct, "ReportBtn", "Produce differences report");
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
  for (const char* name : {"OpenBtn", "ShiftLeftBtn", "ShiftRightBtn", "CloseBtn"}) {
    auto* b = ViewerToolbar->findChild<QToolButton*>(QString::fromLatin1(name));
    b->move(designEnd, 2);
    b->hide();
  }
  ViewerToolbar->Loaded();
}

// ---------------------------------------------------------------- loading

void TViewerForm::ReadSide(TSide side) {
  ReadOnly[side] = false;
  Editable[side] = !NoEdit;
  stream_[side].reset();
  form_[side].reset();
  const std::string& name = FileName[side];
  if (name.empty()) return;
  ReadOnly[side] = FileIsReadOnly(name);
  if (ReadOnly[side]) Editable[side] = false;
  auto s = std::make_unique<TMemoryStream>();
  int64_t time = 0;
  if (FileWriteTime(name, time) && s->LoadFromFile(name)) {
    FileTime[side] = time;
    std::string warning;
    form_[side] = FormBytesToText(name, s->Data, warning);
    stream_[side] = std::move(s);
    if (!warning.empty()) {
      QApplication::restoreOverrideCursor();
      ShowMessage(MsgKind::Warning, warning);
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    return;
  }
  const int err = errno;
  int code = platform::LastDosError();
  // A file that is there but could not be read would be replaced by the
  // rows alone; only a file that does not exist yet may be written.
  if (err != ENOENT) Editable[side] = false;
  QApplication::restoreOverrideCursor();
  ShowMessage(MsgKind::Error, "Error loading " + name + "\r\r" + DosErrorText(code));
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TViewerForm::LoadFiles() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  written_ = {};
  ReadSide(TSide::Left);
  ReadSide(TSide::Right);
  cmp_->Rules.Assign(CurrentSession.TextRules);
  cmp_->SetLeftStream(stream_[TSide::Left].get());
  cmp_->SetRightStream(stream_[TSide::Right].get());
  UpdateEditCommands();
  RunComparison();
  UpdateModified();
  QApplication::restoreOverrideCursor();
  // The progress windows and the questions of a save or reload took the
  // keyboard, and closing them may hand it to another window: Escape and
  // the arrows belong to the list again.
  if (isVisible()) activateWindow();
  ListBox->setFocus();
}

void TViewerForm::UpdateEditCommands() {
  const bool left = Editable[TSide::Left], right = Editable[TSide::Right];
  CopyRightAct->setEnabled(right);
  DeleteRightAct->setEnabled(right);
  CopyLeftAct->setEnabled(left);
  DeleteLeftAct->setEnabled(left);
  UndoAct->setEnabled(left || right);
}

void TViewerForm::ClearDisplay() {
  items_.clear();
  currentFirstRow_ = currentLastRow_ = -1;
  Model->Reset();
  Overview->SetKinds({});
}

void TViewerForm::FreeFiles() {
  ClearDisplay();
  cmp_->Clear();
  cmp_->SetLeftStream(nullptr);
  cmp_->SetRightStream(nullptr);
  stream_[TSide::Left].reset();
  stream_[TSide::Right].reset();
}

void TViewerForm::ReloadFiles() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FreeFiles();
  LoadFiles();
  QApplication::restoreOverrideCursor();
}

void TViewerForm::OnProgress(int32_t leftCount, int32_t rightCount, int32_t lastLeft, int32_t lastRight,
                             int32_t curLeft, int32_t curRight, int32_t requirement, bool& abort) {
  if (leftCount + rightCount < 500) return;
  SyncProgress->SetCounts(leftCount, rightCount, lastLeft, lastRight, curLeft, curRight, requirement);
  if (!SyncProgress->isVisible()) {
    SyncProgress->show();
    QApplication::restoreOverrideCursor();
    Prompt().ProcessMessages();
    pumped_ = std::chrono::steady_clock::now();
  }
  if (PumpDue()) Prompt().ProcessMessages();
  if (CancelRequested) abort = true;
}

bool TViewerForm::PumpDue() {
  // Handling the window's events after every few rows cost more than the
  // alignment itself; a few dozen times a second keeps the progress window
  // painted and Cancel answered.
  const auto now = std::chrono::steady_clock::now();
  if (now - pumped_ < std::chrono::milliseconds(25)) return false;
  pumped_ = now;
  return true;
}

void TViewerForm::RunComparison() {
  cmp_->Rules.Assign(CurrentSession.TextRules);
  CancelRequested = false;
  int rc = 0;
  try {
    rc = cmp_->Compare();
  } catch (const std::exception& e) {
    rc = -1;
    SyncProgress->hide();
    ShowError(e.what());
  }
  if (rc == -1) Editable[TSide::Left] = Editable[TSide::Right] = false;
  SyncProgress->hide();
  UpdateEditCommands();
  BuildDisplay(0);
}

void TViewerForm::BuildDisplay(int topIndex) {
  CancelRequested = false;
  const int32_t count = cmp_->RowCount();
  const bool progress = count > 2000;
  if (progress) Prompt().ProgressShow("Formatting Text for Display...");
  int lastPercent = -1;
  bool stopped = false;
  ClearDisplay();
  ScrollCol = 0;
  pumped_ = {};
  int64_t nextPercentRow = 0;  // the first row whose percentage is not shown yet
  items_ = BuildDisplayItems(*cmp_, mode_, sections_, [&](int32_t row) {
    if (progress && row >= nextPercentRow) {
      int percent = static_cast<int>((static_cast<int64_t>(row) + 1) * 100 / count);
      if (percent != lastPercent) {
        Prompt().ProgressItem(std::to_string(percent) + "% complete");
        lastPercent = percent;
      }
      nextPercentRow = (static_cast<int64_t>(percent) + 1) * count / 100;
    }
    if (progress && (row & 1023) == 0 && PumpDue()) Prompt().ProcessMessages();
    if (CancelRequested) stopped = true;
    return !stopped;
  });
  if (stopped) {
    Editable[TSide::Left] = Editable[TSide::Right] = false;
    UpdateEditCommands();
  }
  Model->Reset();
  std::vector<uint8_t> kinds(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) kinds[i] = cmp_->RowKind(items_[i].Row);
  Overview->SetColors(ToQColor(Settings.SimilarColor), ToQColor(Settings.DifferentColor),
                      ToQColor(Settings.MissingColor));
  Overview->SetKinds(std::move(kinds));
  ListBox->verticalScrollBar()->setValue(topIndex);
  UpdateOverviewRange();
  if (progress) Prompt().ProgressHide();

  const int v = VisibleColumns();
  const int64_t over = static_cast<int64_t>(MaxWidth) - v;
  ScrollBar->setMaximum(over >= 99 && over <= 2147483646 ? static_cast<int>(over + 1) : 100);
  ScrollBar->setValue(ScrollCol);
  if (cmp_->RowLimitReached()) summaryText_ = FromEngine(RowLimitNote(*cmp_));
  else if (cmp_->OneSided()) summaryText_.clear();
  else if (sections_ == 0) summaryText_ = QStringLiteral("Files match");
  else summaryText_ = QString::number(sections_) + QStringLiteral(" section(s) different");
  noteItem_ = -1;
  Summary->setText(summaryText_);
  Summary->setToolTip(cmp_->RowLimitReached() ? summaryText_ : QString());
  Header->update();
  LayoutStatusBar();
}

void TViewerForm::SetDisplayMode(TReportDisplay mode) {
  mode_ = mode;
  QAction* a = mode == TReportDisplay::ShowAll       ? ShowAllAct
               : mode == TReportDisplay::JustChanges ? JustChangesAct
                                                     : JustMajorChangesAct;
  a->setChecked(true);
  RememberPosition();
  BuildDisplay(0);
  RestorePosition();
}

void TViewerForm::SetShowWhitespace(bool on) {
  whitespace_ = on;
  ShowWhitespaceAct->setChecked(on);
  ListBox->viewport()->update();
}

// ---------------------------------------------------------------- geometry

int TViewerForm::ItemHeight() const { return QFontMetrics(ListBox->font()).height() + 4; }

int TViewerForm::CharWidth() const {
  return std::max(1, QFontMetrics(ListBox->font()).horizontalAdvance(QLatin1Char('T')));
}

int TViewerForm::DividerX() const { return ListBox->viewport()->width() / 2 + DividerOffset; }

int TViewerForm::VisibleColumns() const {
  return (ListBox->viewport()->width() - 12) / (2 * CharWidth());
}

int TViewerForm::PageStep() const { return ListBox->viewport()->width() / 2 / CharWidth() - 4; }

void TViewerForm::ScrollLeft(int n) {
  if (ScrollCol <= 0) return;
  ScrollCol = std::max(0, ScrollCol - n);
  ScrollBar->setValue(ScrollCol);
  ListBox->viewport()->update();
}

void TViewerForm::ScrollRight(int n) {
  int limit = MaxWidth - VisibleColumns() + 1;
  if (limit < 0) limit = 0;
  if (ScrollBar->maximum() < limit) ScrollBar->setMaximum(limit);
  if (ScrollCol >= limit) return;
  ScrollCol = std::min(limit, ScrollCol + n);
  ScrollBar->setValue(ScrollCol);
  ListBox->viewport()->update();
}

void TViewerForm::MoveDivider(int offset) {
  DividerOffset = offset;
  ListBox->viewport()->update();
}

void TViewerForm::LayoutStatusBar() {
  const int w = ListBox->viewport()->width();
  const int h = StatusBar->height();
  const int num = 70;
  LineNum1->setGeometry(0, 0, num, h);
  Info1->setGeometry(num + 1, 0, 100, h);
  Summary->setGeometry(Info1->geometry().right() + 3, 0, std::max(0, w / 2 - num - 100 - 4), h);
  LineNum2->setGeometry(w / 2 + 4, 0, num, h);
  Info2->setGeometry(LineNum2->geometry().right() + 2, 0, 100, h);
  const int sx = Info2->geometry().right() + 3;
  ScrollBar->setGeometry(sx, 0, std::max(0, StatusBar->width() - sx), h);
}

void TViewerForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  ScrollBar->setPageStep(std::max(1, PageStep()));
  LayoutStatusBar();
  UpdateOverviewRange();
}

// ---------------------------------------------------------------- painting

TRowStyle TViewerForm::RowStyle() const {
  TRowStyle s;
  s.Palette = ListBox->palette();
  s.Font = ListBox->font();
  s.CharWidth = CharWidth();
  s.TextColor = StoredFontColor(Settings.Font.Color, s.Palette.color(QPalette::Text));
  s.SimilarColor = ToQColor(Settings.SimilarColor);
  s.DifferentColor = ToQColor(Settings.DifferentColor);
  s.MissingColor = ToQColor(Settings.MissingColor);
  s.MissingStyle = Settings.MissingStyle;
  s.SectionLines = Settings.HorizLines || mode_ != TReportDisplay::ShowAll;
  const TRulesObject& rules = CurrentSession.TextRules;
  s.StartCol = rules.StartCol();
  s.StopCol = rules.StopCol();
  s.TabWidth = rules.TabWidth;
  s.ShowWhitespace = whitespace_;
  s.ScrollCol = ScrollCol;
  s.DividerOffset = DividerOffset;
  s.ListHeight = ListBox->viewport()->height();
  s.CopyRightMark = copyRight_;
  s.CopyLeftMark = copyLeft_;
  return s;
}

void TViewerForm::ListBoxDrawItem(QPainter* p, const QRect& rect, int item, bool selected,
                                  bool focused) {
  if (item < 0 || item >= static_cast<int>(items_.size())) return;
  const TDisplayItem& di = items_[static_cast<size_t>(item)];
  const TLineRow line = cmp_->Row(di.Row);
  TPaintedRow row;
  row.LeftText = cmp_->LeftText(di.Row);
  row.RightText = cmp_->RightText(di.Row);
  row.Kind = static_cast<TLineKind>(line.Kind);
  row.Edit = static_cast<TLineEdit>(line.Edit);
  row.SectionStart = di.SectionStart;
  row.LeftLinked = LinkLeftRow == di.Row;
  row.RightLinked = LinkRightRow == di.Row;
  row.Selected = selected;
  row.Focused = focused;
  row.CurrentDifference = di.Row >= currentFirstRow_ && di.Row <= currentLastRow_;
  row.Last = item == static_cast<int>(items_.size()) - 1;
  // The widest line painted so far is how far the view scrolls right.
  MaxWidth = std::max(MaxWidth, PaintViewerRow(*p, rect, RowStyle(), row));
}

// ---------------------------------------------------------------- status

void TViewerForm::UpdateLineNumbers() {
  if (!LineNum1) return;  // the list reports its first current item while the form is made
  int item = CurrentItem();
  LineNum1->clear();
  LineNum2->clear();
  // A note of the last search lasts while its row is the current one.
  if (noteItem_ >= 0 && item != noteItem_) {
    noteItem_ = -1;
    Summary->setText(summaryText_);
  }
  if (item < 0) return;
  int32_t row = items_[static_cast<size_t>(item)].Row;
  if (int n = cmp_->LeftLineNumber(row)) LineNum1->setText(QString::number(n));
  if (int n = cmp_->RightLineNumber(row)) LineNum2->setText(QString::number(n));
}

void TViewerForm::UpdateModified() {
  Modified[TSide::Left] = Modified[TSide::Right] = false;
  for (int32_t r = 0; r < cmp_->RowCount(); ++r) {
    switch (cmp_->Row(r).Edit) {
      case leToLeft:
      case leDelLeft: Modified[TSide::Left] = true; break;
      case leToRight:
      case leDelRight: Modified[TSide::Right] = true; break;
      default: break;
    }
  }
  for (TSide side : kSides)
    if (written_[side]) Modified[side] = false;
  for (TSide side : kSides) {
    QLabel* info = Pick(side, Info1, Info2);
    info->setText(ReadOnly[side]   ? QStringLiteral("Readonly")
                  : Modified[side] ? QStringLiteral("Modified")
                                   : QString());
  }
  const bool any = Modified[TSide::Left] || Modified[TSide::Right];
  SaveAct->setEnabled(any);
  SaveAsAct->setEnabled(any);
}

std::vector<int> TViewerForm::SelectedItems() const {
  std::vector<int> out;
  for (const QModelIndex& i : ListBox->selectionModel()->selectedRows()) out.push_back(i.row());
  std::sort(out.begin(), out.end());
  return out;
}

int TViewerForm::CurrentItem() const {
  QModelIndex i = ListBox->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TViewerForm::SetCurrentItem(int item, bool select) {
  ListBox->selectionModel()->setCurrentIndex(
      Model->index(item, 0),
      select ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
}

void TViewerForm::RememberPosition() {
  rememberOffset_ = 0;
  rememberLeft_ = rememberRight_ = 1;
  int item = CurrentItem();
  if (item < 0) return;
  rememberOffset_ = item - ListBox->verticalScrollBar()->value();
  int32_t row = items_[static_cast<size_t>(item)].Row;
  rememberLeft_ = cmp_->LeftLineNumber(row);
  rememberRight_ = cmp_->RightLineNumber(row);
}

void TViewerForm::RestorePosition() {
  if (items_.empty()) return;
  int found = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    int32_t row = items_[i].Row;
    if ((rememberLeft_ != 0 && cmp_->LeftLineNumber(row) == rememberLeft_) ||
        (rememberRight_ != 0 && cmp_->RightLineNumber(row) == rememberRight_)) {
      found = static_cast<int>(i);
      break;
    }
  }
  SetCurrentItem(found, true);
  ListBox->verticalScrollBar()->setValue(std::max(0, found - rememberOffset_));
  UpdateLineNumbers();
}

// ---------------------------------------------------------------- editing

void TViewerForm::MarkRows(TLineEdit edit) {
  written_ = {};
  for (int item : SelectedItems()) {
    if (Editable[TSide::Left] || Editable[TSide::Right])
      cmp_->SetRowEdit(items_[static_cast<size_t>(item)].Row, edit);
    ListBox->selectionModel()->select(Model->index(item, 0), QItemSelectionModel::Deselect);
  }
  UpdateModified();
  ListBox->viewport()->update();
}

Answer TViewerForm::SaveSideFile(TSide side, bool saveAs) {
  std::string target = FileName[side];
  Answer answer;
  // A side opened without a file can only be saved under a new name.
  if (saveAs || target.empty()) {
    std::string name = target;
    if (!AskSaveFileName(side, name)) return Answer::Cancel;
    FileName[side] = target = name;
    answer = Answer::Yes;
    saveAs = true;
  } else if (!MergeOutput.empty()) {
    target = MergeOutput;
    answer = ShowMessage(MsgKind::Confirmation, "Write modified file to " + target + "?",
                         MsgButtons::YesNoCancel);
  } else {
    answer = ShowMessage(MsgKind::Confirmation, "Save changes to " + FileName[side] + "?",
                         MsgButtons::YesNoCancel);
  }
  if (answer == Answer::Yes && Settings.MakeBackups && !saveAs) answer = MakeBackup(target);
  if (answer != Answer::Yes) return answer;
  // The side goes to a temporary file that replaces the target once complete.
  std::string refusal;
  const int rc = form_[side] ? SaveFormSide(*cmp_, side, target, *form_[side], refusal)
                             : SaveSide(*cmp_, side, target);
  if (rc != 0) {
    ShowMessage(MsgKind::Error,
                "Error saving file\r\r" + (rc == kFormTextRefused ? refusal : DosErrorText(rc)));
    saveFailed_ = true;
    return Answer::Cancel;
  }
  SavedSomething = true;
  int64_t time = 0;
  if (FileWriteTime(FileName[side], time)) FileTime[side] = time;
  return answer;
}

void TViewerForm::SaveBtnClick(bool saveAs) {
  UpdateModified();
  saveFailed_ = false;
  Answer a = Modified[TSide::Left] ? SaveSideFile(TSide::Left, saveAs) : Answer::No;
  if (a == Answer::Cancel) return;
  Answer b = Modified[TSide::Right] ? SaveSideFile(TSide::Right, saveAs) : a;
  if (saveFailed_) {
    // Reading the files again would drop the failed side's edits: the rows
    // stay as they are, and the side just written counts as saved.
    if (a == Answer::Yes) written_[TSide::Left] = true;
    UpdateModified();
    return;
  }
  if (a == Answer::Yes || b == Answer::Yes) {
    RememberPosition();
    ClearDisplay();
    ReloadFiles();
    RestorePosition();
  }
}

bool TViewerForm::FormCloseQuery() {
  try {
    UpdateModified();
    Answer answer = Answer::No;
    for (TSide side : kSides)
      if (Modified[side] && answer != Answer::Cancel) answer = SaveSideFile(side, false);
    return answer != Answer::Cancel;
  } catch (const std::exception& e) {
    return ShowMessage(MsgKind::Confirmation, std::string(e.what()) + "\r\rExit viewer anyway?",
                       MsgButtons::YesNo) == Answer::Yes;
  }
}

void TViewerForm::SaveSettings() {
  Settings.WindowPos = WindowPosOf(this);
  try {
    Settings.Write();
  } catch (const EIniFileError& e) {
    ShowError(e.what());
  }
}

void TViewerForm::reject() {
  if (!FormCloseQuery()) return;
  FindDialog->hide();
  FreeFiles();
  SaveSettings();
  shown_ = false;
  QDialog::reject();
}

void TViewerForm::closeEvent(QCloseEvent* e) {
  e->ignore();
  reject();
}

void TViewerForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ApplyFlatButtons(ViewerToolbar);
  if (shown_ || e->spontaneous()) return;
  shown_ = true;
  ApplyWindowPos(this, Settings.WindowPos);
  ListBox->setFocus();
  LineNum1->clear();
  LineNum2->clear();
  LinkLeftRow = LinkRightRow = -1;
  ActiveSide = TSide::Left;
  DividerOffset = 0;
  SavedSomething = false;
  BuildOpenWithMenu(OpenWithAct, false, [this](const QString& caption) { OpenWithClick(caption); });
  // Loaded once the window is on screen (and modal when run modally), so
  // the alignment's progress window stands above it; ahead of anything else
  // waiting, which expects the files loaded.
  loadOnShow_ = true;
  QCoreApplication::postEvent(this, new QEvent(kLoadEvent), Qt::HighEventPriority);
}

void TViewerForm::customEvent(QEvent* e) {
  if (e->type() != kLoadEvent) return QDialog::customEvent(e);
  if (!loadOnShow_) return;
  loadOnShow_ = false;
  if (isVisible()) LoadFiles();
}

void TViewerForm::OpenWithClick(const QString& caption) {
  RememberPosition();
  const TSide side = ActiveSide;
  const std::string name = OpenWithName(caption);
  const std::string file = FileName[side];
  const int line = side == TSide::Left ? rememberLeft_ : rememberRight_;
  UpdateModified();
  Answer answer = Modified[side] ? SaveSideFile(side, false) : Answer::No;
  if (answer == Answer::Cancel) return;
  RunExternalApp(name, file, "", line == 0 ? 1 : line);
  if (answer == Answer::Yes) {
    ClearDisplay();
    LoadFiles();
    RestorePosition();
  }
}

void TViewerForm::OpenFileClick() {
  const TSide side = ActiveSide;
  if (Modified[side] &&
      ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) == Answer::No)
    return;
  std::string name = FileName[side];
  if (!AskOpenFileName(side, name)) return;
  FileName[side] = name;
  ReloadFiles();
}

void TViewerForm::RefreshBtnClick() {
  RememberPosition();
  if ((Modified[TSide::Left] || Modified[TSide::Right]) &&
      ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) != Answer::Yes)
    return;
  ReloadFiles();
  RestorePosition();
}

void TViewerForm::RulesBtnClick() {
  TRulesProperties dlg(this);
  dlg.IniFileName = IniFileName();
  dlg.Criteria = &CurrentSession.FolderRules;
  dlg.Rules = &CurrentSession.TextRules;
  ListBox->setUpdatesEnabled(false);
  const int result = dlg.exec();
  ListBox->setUpdatesEnabled(true);
  if (result != QDialog::Accepted) return;
  cmp_->Rules.Assign(CurrentSession.TextRules);
  NamedRules.SetValue(CurrentSession.TextRules.Name,
                      StoredRulesValue(CurrentSession.FolderRules, CurrentSession.TextRules));
  UpdateModified();
  if ((Modified[TSide::Left] || Modified[TSide::Right]) &&
      ShowMessage(MsgKind::Confirmation, "Apply new rules and lose modifications?", MsgButtons::YesNo) !=
          Answer::Yes)
    return;
  RememberPosition();
  ReloadFiles();
  RestorePosition();
}

void TViewerForm::Link1Click() {
  const TSide side = ActiveSide;
  int offset = 0;
  if (ContextRow >= 0 && ContextRow < static_cast<int>(items_.size())) {
    offset = ContextRow - ListBox->verticalScrollBar()->value();
    int32_t row = items_[static_cast<size_t>(ContextRow)].Row;
    int32_t& mark = Pick(side, LinkLeftRow, LinkRightRow);
    int32_t line = side == TSide::Left ? cmp_->Row(row).LeftLine : cmp_->Row(row).RightLine;
    if (mark == row) mark = -1;
    else if (line >= 0) mark = row, linkLine_ = line + 1;
    else mark = -1;
  }
  if (LinkLeftRow == -1 || LinkRightRow == -1) {
    ListBox->viewport()->update();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CancelRequested = false;
  int rc = 0;
  try {
    rc = cmp_->Relink(LinkLeftRow, LinkRightRow);
  } catch (const std::exception& e) {
    rc = -1;
    ShowError(e.what());
  }
  SyncProgress->hide();
  LinkLeftRow = LinkRightRow = -1;
  QApplication::restoreOverrideCursor();
  if (rc == -1) {
    Editable[TSide::Left] = Editable[TSide::Right] = false;
    UpdateEditCommands();
  }
  BuildDisplay(ListBox->verticalScrollBar()->value());
  if (items_.empty()) return;
  int found = static_cast<int>(items_.size()) - 1;
  for (size_t i = 0; i < items_.size(); ++i) {
    int32_t row = items_[i].Row;
    int n = side == TSide::Left ? cmp_->LeftLineNumber(row) : cmp_->RightLineNumber(row);
    if (n >= linkLine_) {
      found = static_cast<int>(i);
      break;
    }
  }
  ListBox->verticalScrollBar()->setValue(std::max(0, found - offset));
  SetCurrentItem(found, true);
  UpdateModified();
}

// ---------------------------------------------------------------- navigation

void TViewerForm::SelectRow(int item, bool caretOnly) {
  const int visible = ListBox->viewport()->height() / ItemHeight();
  const int top = ListBox->verticalScrollBar()->value();
  if (item - top < 3 || item - top > visible - 3)
    ListBox->verticalScrollBar()->setValue(std::max(0, item - 3));
  SetCurrentItem(item, true);
  if (caretOnly) ListBox->selectionModel()->select(Model->index(item, 0), QItemSelectionModel::Deselect);
  UpdateLineNumbers();
}

void TViewerForm::NextBtnClick() {
  for (size_t i = static_cast<size_t>(CurrentItem() + 1); i < items_.size(); ++i) {
    if (items_[i].SectionStart && cmp_->RowKind(items_[i].Row) != lkMatch) {
      MarkCurrentDifference(static_cast<int>(i));
      SelectRow(static_cast<int>(i), Settings.DiffSelectStyle == 0);
      return;
    }
  }
  ShowWarning("Next difference not found");
}

void TViewerForm::PrevBtnClick() {
  int i = CurrentItem();
  while (i > 0 && !items_[static_cast<size_t>(i)].SectionStart) --i;
  for (--i; i >= 0; --i) {
    if (items_[static_cast<size_t>(i)].SectionStart &&
        cmp_->RowKind(items_[static_cast<size_t>(i)].Row) != lkMatch) {
      MarkCurrentDifference(i);
      SelectRow(i, Settings.DiffSelectStyle == 0);
      return;
    }
  }
  ShowWarning("Previous difference not found");
}

void TViewerForm::MarkCurrentDifference(int item) {
  int last = item;
  while (last + 1 < static_cast<int>(items_.size()) &&
         !items_[static_cast<size_t>(last) + 1].SectionStart)
    ++last;
  currentFirstRow_ = items_[static_cast<size_t>(item)].Row;
  currentLastRow_ = items_[static_cast<size_t>(last)].Row;
  ListBox->viewport()->update();
}

std::pair<int, int> TViewerForm::CurrentDifference() const {
  int first = -1, last = -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Row < currentFirstRow_ || items_[i].Row > currentLastRow_) continue;
    if (first < 0) first = static_cast<int>(i);
    last = static_cast<int>(i);
  }
  return {first, last};
}

void TViewerForm::ScrollToItem(int item) {
  const int visible = ListBox->viewport()->height() / ItemHeight();
  ListBox->verticalScrollBar()->setValue(std::max(0, item - visible / 2));
}

void TViewerForm::UpdateOverviewRange() {
  Overview->SetVisibleRange(ListBox->verticalScrollBar()->value(),
                            ListBox->viewport()->height() / ItemHeight());
}

void TViewerForm::GoToBtnClick() {
  int number = 0;
  TSide side = TSide::Left;
  if (AskGoToLine(number, side)) GoToLine(number, side);
}

bool TViewerForm::GoToLine(int number, TSide side) {
  if (number > 0) {
    for (size_t i = 0; i < items_.size(); ++i) {
      int32_t row = items_[i].Row;
      if ((side == TSide::Left ? cmp_->LeftLineNumber(row) : cmp_->RightLineNumber(row)) == number) {
        SelectRow(static_cast<int>(i), false);
        return true;
      }
    }
  }
  ShowWarning("Line number not found");
  return false;
}

void TViewerForm::FindBtnClick() {
  FindDialog->show();
  FindDialog->raise();
  FindDialog->FindText->setFocus();
}

void TViewerForm::FindDialogFind() { FindText(false); }

void TViewerForm::FindText(bool upward) {
  FindDialog->hide();
  const std::string text = ToEngine(FindDialog->FindText->text());
  if (text.empty()) return;
  const bool matchCase = FindDialog->MatchCase->isChecked();
  const int count = static_cast<int>(items_.size());
  const int current = CurrentItem();
  auto hit = [&](int i) {
    int32_t row = items_[static_cast<size_t>(i)].Row;
    return LineContainsText(cmp_->LeftText(row), text, matchCase) ||
           LineContainsText(cmp_->RightText(row), text, matchCase);
  };
  // Past the end the search goes on from the other end, up to the current
  // item itself.
  const int first = current < 0 ? (upward ? count - 1 : 0) : current + (upward ? -1 : 1);
  const int step = upward ? -1 : 1;
  for (int n = 0; n < count; ++n) {
    int i = first + step * n;
    const bool wrapped = upward ? i < 0 : i >= count;
    if (wrapped) i = upward ? i + count : i - count;
    if (current < 0 && wrapped) break;
    if (!hit(i)) continue;
    SelectRow(i, false);
    if (wrapped) {
      Summary->setText(upward ? QStringLiteral("Search wrapped to the bottom")
                              : QStringLiteral("Search wrapped to the top"));
      noteItem_ = i;
    }
    return;
  }
  ShowInfo("Match not found");
}

void TViewerForm::SelectSection(int item) {
  int first = item;
  while (first > 0 && !items_[static_cast<size_t>(first)].SectionStart) --first;
  int last = static_cast<int>(items_.size()) - 1;
  for (int i = item + 1; i < static_cast<int>(items_.size()); ++i) {
    if (items_[static_cast<size_t>(i)].SectionStart) {
      last = i - 1;
      break;
    }
  }
  QItemSelectionModel* sel = ListBox->selectionModel();
  sel->clearSelection();
  sel->select(QItemSelection(Model->index(first, 0), Model->index(last, 0)),
              QItemSelectionModel::Select);
  sel->setCurrentIndex(Model->index(item, 0), QItemSelectionModel::NoUpdate);
  UpdateLineNumbers();
}

// ---------------------------------------------------------------- clipboard, report, info

void TViewerForm::CopyRowsToClipboard() {
  std::vector<int32_t> rows;
  bool mismatch = false;
  for (int item : SelectedItems()) {
    int32_t row = items_[static_cast<size_t>(item)].Row;
    rows.push_back(row);
    if (cmp_->RowKind(row) != lkMatch) mismatch = true;
  }
  int choice = mismatch ? AskClipboardChoice() : 1;
  if (choice == 0) return;
  std::string text = ClipboardRowsText(*cmp_, rows, choice);
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TViewerForm::ReportBtnClick() {
  DifferencesReportOptions opt = ReportOptionsFromConfig();
  opt.SetReportStyle(Settings.ReportStyle);
  opt.display = mode_;
  std::string file = "Report.prn";
  const TReportDest dest = AskReportDestination(file);
  if (dest == TReportDest::None) return;
  if (dest == TReportDest::Printer) {
    opt.headerFont = Settings.ReportFont1;
    opt.bodyFont = Settings.ReportFont2;
    PrintDifferencesReportTo(this, *cmp_, FileName[TSide::Left], FileName[TSide::Right], opt, MaxWidth);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TDifferencesReport report =
      BuildDifferencesReport(*cmp_, FileName[TSide::Left], FileName[TSide::Right], opt);
  QApplication::restoreOverrideCursor();
  if (dest == TReportDest::Clipboard) {
    CopyLinesToClipboard(report.Lines);
    return;
  }
  WriteReportFile(QString::fromStdString(file), report.Lines);
}

TViewerForm::TCounts TViewerForm::ComparisonCounts() const {
  TCounts c;
  for (const TDisplayItem& i : items_) {
    switch (cmp_->RowKind(i.Row)) {
      case lkMatch: ++c.Matches; break;
      case lkSimilar:
      case lkDifferent: ++c.Mismatches; break;
      case lkLeftOnly: ++c.LeftOnly; break;
      case lkRightOnly: ++c.RightOnly; break;
    }
  }
  return c;
}

// ---------------------------------------------------------------- popup, files

void TViewerForm::ShowPopup(const QPoint& globalPos) { FunctionsPopup->popup(globalPos); }

void TViewerForm::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && shown_) CheckFilesChanged();
  // Minimising the viewer puts the whole program away, the windows under it too.
  if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != this && w->isVisible() && !(w->windowState() & Qt::WindowMinimized) &&
          w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
        w->showMinimized();
  }
}

void TViewerForm::CheckFilesChanged() {
  if (checkingFiles_) return;
  checkingFiles_ = true;
  for (TSide side : kSides) {
    if (FileName[side].empty()) continue;
    int64_t time = 0;
    if (!FileWriteTime(FileName[side], time) || time == FileTime[side]) continue;
    FileTime[side] = time;
    if (ShowMessage(MsgKind::Confirmation, "File(s) changed on disk.  Reload?", MsgButtons::YesNo) ==
        Answer::Yes)
      RefreshBtnClick();
  }
  checkingFiles_ = false;
}

void TViewerForm::DropFiles(const std::vector<std::string>& names, int x) {
  raise();
  activateWindow();
  TSide side = x < 0 ? ActiveSide : (x > ListBox->viewport()->width() / 2 ? TSide::Right : TSide::Left);
  bool taken = false;
  for (size_t i = 0; i < names.size() && i < 2; ++i) {
    if (Modified[side] &&
        ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) == Answer::No)
      break;
    FileName[side] = names[i];
    taken = true;
    side = Other(side);
  }
  if (taken) ReloadFiles();
}

void TViewerForm::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TViewerForm::dropEvent(QDropEvent* e) {
  std::vector<std::string> names;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) names.push_back(u.toLocalFile().toStdString());
  QPoint pos = e->position().toPoint();
  int x = -1;
  if (Header->geometry().contains(pos) || ListBox->geometry().contains(pos))
    x = pos.x() - ListBox->geometry().left();
  e->acceptProposedAction();
  DropFiles(names, x);
}

// ---------------------------------------------------------------- dialogs

// The folder of a side's file, where a dialog about that side starts.
static QString FolderOfFile(const std::string& file) {
  return file.empty() ? QString() : QFileInfo(FromEngine(file)).absolutePath();
}

bool TViewerForm::AskSaveFileName(TSide side, std::string& name) {
  // A side without a file starts beside the other side's file.
  QString f = ExecuteSaveDialog(this, QString(), QString::fromStdString(name),
                                FolderOfFile(FileName[Other(side)]));
  if (f.isEmpty()) return false;
  name = f.toStdString();
  return true;
}

bool TViewerForm::AskOpenFileName(TSide side, std::string& name) {
  QString f =
      QFileDialog::getOpenFileName(this,
                                   side == TSide::Left ? QStringLiteral("Open File - Left Side")
                                                       : QStringLiteral("Open File - Right Side"),
                                   FromEngine(name), QStringLiteral("All files (*)"));
  if (f.isEmpty()) return false;
  name = f.toStdString();
  return true;
}

int TViewerForm::AskClipboardChoice() {
  TClipboardDlg dlg(this);
  dlg.exec();
  return dlg.Choice;
}

bool TViewerForm::AskGoToLine(int& number, TSide& side) {
  TGoToLine dlg(this);
  if (dlg.exec() != QDialog::Accepted) return false;
  number = dlg.LineNumber();
  side = dlg.RightSide->isChecked() ? TSide::Right : TSide::Left;
  return true;
}

TReportDest TViewerForm::AskReportDestination(std::string& file) {
  const TReportDest choice = ExecuteReportDlg(this, QStringLiteral("Differences Report"));
  if (choice != TReportDest::File) return choice;
  const TSide side = ActiveSide;
  QString f =
      ExecuteSaveDialog(this, QStringLiteral("Save Report"), FromEngine(file),
                        FolderOfFile(FileName[side].empty() ? FileName[Other(side)] : FileName[side]));
  if (f.isEmpty()) return TReportDest::None;
  file = f.toStdString();
  return TReportDest::File;
}

void TViewerForm::ShowComparisonInfo(const TCounts& c) { ExecComparisonInfo(this, c); }

// ---------------------------------------------------------------- entry

int RunInternalViewer(const std::string& left, const std::string& right) {
  TViewerForm viewer;
  viewer.FileName[TSide::Left] = left;
  viewer.FileName[TSide::Right] = right;
  viewer.MergeOutput.clear();
  OptionValue(CommandOptions, "mergeoutput", viewer.MergeOutput);
  viewer.NoEdit = HasOption(CommandOptions, "noedit");
  // The window that opened the viewer takes no clicks until it is closed,
  // also while the files are first aligned.
  QPointer<QWidget> starter = QApplication::activeWindow();
  if (starter) starter->setEnabled(false);
  viewer.exec();
  if (starter) starter->setEnabled(true);
  return viewer.SavedSomething ? 1 : 0;
}

}  // namespace qv::gui
