/*
 * Builds the viewer window around one text comparison and keeps its list, status bar and sideways
 * scrolling in step. List items and comparison rows are numbered differently: items_ gives the row
 * for an item, and cmp_ is then asked about that row. Showing the window posts an event, and the
 * files are loaded when it arrives. Painting collects the style afresh for each row and records
 * the widest line, which in turn limits scrolling to the right. RememberPosition and
 * RestorePosition belong around a reload, as they carry the place over by line number. The entry
 * function sets the file names, then runs the window modally.
 */
#include "viewer/gui/ViewerForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "cli/core/Startup.h"
#include "help/gui/Help.h"
#include "openwith/core/OpenWith.h"
#include "openwith/gui/OpenWithMenu.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/Switches.h"
#include "shell/gui/GuiProcs.h"
#include "toolbar/gui/ToolbarControl.h"

namespace qv::gui {

namespace {
// The first load of a shown viewer.
const QEvent::Type kLoadEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

namespace {

// The value is not the point: initialising it runs the lambda when the library is loaded, which
// enters this viewer as the engine's InternalViewer.
const bool kInternalViewerInstalled = [] {
  InternalViewer = RunInternalViewer;
  return true;
}();

}  // namespace

// ---------------------------------------------------------------- the form

TViewerForm::TViewerForm(QWidget* parent) : QDialog(parent), cmp_(std::make_unique<TTextComparison>()) {
  setWindowTitle(QStringLiteral("File Viewer"));
  setObjectName(QStringLiteral("ViewerForm"));
  SetHelpContext(this, kHelpViewer);
  InstallHelpKey(this);
  setWindowFlags(Qt::Window);
  setModal(true);
  setAcceptDrops(true);
  copyRight_ = CopyMarkGlyph(true);
  copyLeft_ = CopyMarkGlyph(false);
  // abort is passed on by reference, so the form's handler can stop the alignment from within the
  // callback.
  cmp_->OnProgress = [this](TTextComparison&, int32_t lc, int32_t rc, int32_t ll, int32_t lr, int32_t cl,
                            int32_t cr, int32_t req,
                            bool& abort) { OnProgress(lc, rc, ll, lr, cl, cr, req, abort); };
  // Read before the widgets are made, since the row limit, the list's font and the visibility of
  // both bars come from here.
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
  // The range can change while the value stays put, for instance when rows arrive with the list at
  // its top, so both signals are needed.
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
  // ScrollLeft and ScrollRight set ScrollCol before they move the bar, so their own change ends at
  // the first test and only a move made on the bar itself is taken over here.
  connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (v == ScrollCol) return;
    ScrollCol = v;
    ListBox->viewport()->update();
  });

  FindDialog = new TFindDialog(this);
  SyncProgress = new TSyncProgress(this);
  // The layout below uses MainMenu and ViewerToolbar, which nothing else in this constructor sets,
  // so this call has to stay ahead of it.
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

// ---------------------------------------------------------------- geometry

int TViewerForm::ItemHeight() const { return QFontMetrics(ListBox->font()).height() + 4; }

// At least 1, because the column counts below divide by it.
int TViewerForm::CharWidth() const {
  return std::max(1, QFontMetrics(ListBox->font()).horizontalAdvance(QLatin1Char('T')));
}

int TViewerForm::DividerX() const { return ListBox->viewport()->width() / 2 + DividerOffset; }

// Columns that fit in one half, leaving 12 pixels out and taking the halves as equal wherever the
// divider stands. A viewport of 812 pixels and characters of 8 give 800 / 16 = 50.
int TViewerForm::VisibleColumns() const {
  return (ListBox->viewport()->width() - 12) / (2 * CharWidth());
}

// Four columns less than half the width, so successive pages overlap: 812 pixels at 8 a character
// give 50 - 4 = 46. A narrow window can bring this to zero or below.
int TViewerForm::PageStep() const { return ListBox->viewport()->width() / 2 / CharWidth() - 4; }

void TViewerForm::ScrollLeft(int n) {
  if (ScrollCol <= 0) return;
  ScrollCol = std::max(0, ScrollCol - n);
  ScrollBar->setValue(ScrollCol);
  ListBox->viewport()->update();
}

void TViewerForm::ScrollRight(int n) {
  // MaxWidth grows as wider rows get painted, so the limit is worked out at each call. With a
  // widest line of 120 and 50 visible columns it is 71, and a step of 10 from column 68 stops
  // there.
  int limit = MaxWidth - VisibleColumns() + 1;
  if (limit < 0) limit = 0;
  // The bar cuts a value down to its maximum, and its handler would then write the smaller value
  // back into ScrollCol, so the maximum is raised first.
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

// The labels are placed by hand to sit under the two halves of the list, measured from its middle
// and not from the divider. It has to run again when a note's text changes, as the notes set their
// own widths.
void TViewerForm::LayoutStatusBar() {
  const int w = ListBox->viewport()->width();
  const int h = StatusBar->height();
  const int num = 70;
  LineNum1->setGeometry(0, 0, num, h);
  // A side's note grows to hold its encoding as well.
  auto infoWidth = [](QLabel* l) { return std::max(100, l->sizeHint().width()); };
  const int i1 = infoWidth(Info1);
  Info1->setGeometry(num + 1, 0, i1, h);
  // Summary gets what is left of the left half, down to nothing. With a list 800 wide and a note
  // of 100 it starts at 173 and is 400 - 70 - 100 - 4 = 226 wide, ending just before the right
  // side's number at 404.
  Summary->setGeometry(Info1->geometry().right() + 3, 0, std::max(0, w / 2 - num - i1 - 4), h);
  LineNum2->setGeometry(w / 2 + 4, 0, num, h);
  Info2->setGeometry(LineNum2->geometry().right() + 2, 0, infoWidth(Info2), h);
  const int sx = Info2->geometry().right() + 3;
  ScrollBar->setGeometry(sx, 0, std::max(0, StatusBar->width() - sx), h);
}

void TViewerForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // PageStep can fall below 1 in a narrow window, which would leave the bar without a usable page.
  ScrollBar->setPageStep(std::max(1, PageStep()));
  LayoutStatusBar();
  UpdateOverviewRange();
}

// ---------------------------------------------------------------- painting

TRowStyle TViewerForm::RowStyle() const {
  // Nothing is cached here, so after a change of settings, rules or scroll column a repaint is
  // enough to show it.
  TRowStyle s;
  s.Palette = ListBox->palette();
  s.Font = ListBox->font();
  s.CharWidth = CharWidth();
  s.TextColor = StoredFontColor(Settings.Font.Color, s.Palette.color(QPalette::Text));
  s.SimilarColor = ToQColor(Settings.SimilarColor);
  s.DifferentColor = ToQColor(Settings.DifferentColor);
  s.MissingColor = ToQColor(Settings.MissingColor);
  s.MissingStyle = Settings.MissingStyle;
  // Any display mode but ShowAll draws the section lines even when the setting is off.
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
  // The view may ask for an item that items_ does not hold, so the index is checked before it is
  // used.
  if (item < 0 || item >= static_cast<int>(items_.size())) return;
  const TDisplayItem& di = items_[static_cast<size_t>(item)];
  const TLineRow line = cmp_->Row(di.Row);
  TPaintedRow row;
  row.LeftText = cmp_->LeftText(di.Row);
  row.RightText = cmp_->RightText(di.Row);
  row.Kind = static_cast<TLineKind>(line.Kind);
  row.Edit = static_cast<TLineEdit>(line.Edit);
  row.SectionStart = di.SectionStart;
  // Links and the current difference are kept as comparison rows, so they are compared with di.Row
  // and not with the item. Their -1 for none matches no real row.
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
  // A number of 0 means the row has no line on that side, and the label stays blank as cleared
  // above.
  if (int n = cmp_->LeftLineNumber(row)) LineNum1->setText(QString::number(n));
  if (int n = cmp_->RightLineNumber(row)) LineNum2->setText(QString::number(n));
}

// Works the flags out anew from the edits on all comparison rows, shown or not, then brings the
// notes and the save commands in line with them.
void TViewerForm::UpdateModified() {
  Modified[TSide::Left] = Modified[TSide::Right] = false;
  for (int32_t r = 0; r < cmp_->RowCount(); ++r) {
    switch (cmp_->Row(r).Edit) {
      // An edit counts for the file it changes: copying to the left and deleting a left line both
      // alter the left one.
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
    // Readonly wins over Modified when both hold. The encoding's name follows after a space, or
    // stands alone when there is no such note.
    QString text = ReadOnly[side]   ? QStringLiteral("Readonly")
                   : Modified[side] ? QStringLiteral("Modified")
                                    : QString();
    if (const char* name = EncodingName(encoding_[side]); *name)
      text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromLatin1(name);
    info->setText(text);
  }
  // The notes may have become wider or narrower, so the labels are placed again.
  LayoutStatusBar();
  const bool any = Modified[TSide::Left] || Modified[TSide::Right];
  SaveAct->setEnabled(any);
  SaveAsAct->setEnabled(any);
}

std::vector<int> TViewerForm::SelectedItems() const {
  std::vector<int> out;
  for (const QModelIndex& i : ListBox->selectionModel()->selectedRows()) out.push_back(i.row());
  // The selection model gives its rows in no set order, while callers such as CopyRowsToClipboard
  // need them from top to bottom.
  std::sort(out.begin(), out.end());
  return out;
}

int TViewerForm::CurrentItem() const {
  QModelIndex i = ListBox->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TViewerForm::SetCurrentItem(int item, bool select) {
  // NoUpdate moves the current item and leaves the selection as it was.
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
    // The first item matching either side is taken, or the first item of all if none does. A
    // remembered 0 must not take part: with 0 on the left and 12 on the right, it would match the
    // first row that lacks a left line.
    if ((rememberLeft_ != 0 && cmp_->LeftLineNumber(row) == rememberLeft_) ||
        (rememberRight_ != 0 && cmp_->RightLineNumber(row) == rememberRight_)) {
      found = static_cast<int>(i);
      break;
    }
  }
  SetCurrentItem(found, true);
  // Comes after the new current item is set, because the view may scroll by itself to show that
  // item. Found at 30 with an offset of 7, the list starts at 23.
  ListBox->verticalScrollBar()->setValue(std::max(0, found - rememberOffset_));
  UpdateLineNumbers();
}

void TViewerForm::closeEvent(QCloseEvent* e) {
  // The close button is sent the same way as Escape: the event is refused and reject decides,
  // after its question about unsaved changes.
  e->ignore();
  reject();
}

void TViewerForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ApplyFlatButtons(ViewerToolbar);
  // The rest is for the first showing only; later ones, and those the window system causes such as
  // a return from minimised, must not reset the state or load again.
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
  // Cleared before loading, so LoadPending is already false during the load and a further event
  // does nothing. A window hidden in the meantime loads no files.
  loadOnShow_ = false;
  if (!isVisible()) return;
  LoadFiles();
  if (Settings.FirstDifference) GoToFirstDifference();
}

void TViewerForm::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // Waits for the first showing, before which there are no loaded files to check.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && shown_) CheckFilesChanged();
  // Minimising the viewer puts the whole program away, the windows under it too.
  if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // Hidden and already minimised windows are passed over, and so are tooltips and popups.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != this && w->isVisible() && !(w->windowState() & Qt::WindowMinimized) &&
          w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
        w->showMinimized();
  }
}

// ---------------------------------------------------------------- entry

int RunInternalViewer(const std::string& left, const std::string& right) {
  TViewerForm viewer;
  // The names must be in place before exec, because showing the window starts the load.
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
