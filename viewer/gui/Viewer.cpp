/*
 * Shows two text files side by side in a modal window and lets the user mark changes, save them
 * and report on them. Each file is loaded into a memory stream, a TTextComparison turns the two
 * streams into rows, and BuildDisplay picks the rows to show into items_, which the list view
 * paints in two halves around a movable divider. Sides are numbered 1 for left and 2 for right.
 * Edits stay marks on rows until SaveSideFile writes them, after which the files are loaded again.
 * Long steps run on the GUI thread and are stopped through the shared CancelRequested flag.
 */
#include "viewer/gui/Viewer.h"

#include <cerrno>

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
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "cli/core/Startup.h"
#include "openwith/core/OpenWith.h"
#include "openwith/gui/OpenWithMenu.h"
#include "platform/Errors.h"
#include "report/gui/PrintReport.h"
#include "report/gui/ReportDlg.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "toolbar/gui/ButtonGlyphs.h"

namespace qv::gui {

namespace {

const char* const kSection = "Viewer Window";

// The lambda runs during static initialization and stores RunInternalViewer in the InternalViewer
// hook, so a caller of the hook needs no direct reference to this GUI code. The bool merely gives
// the lambda an initializer to run in.
const bool kInternalViewerInstalled = [] {
  InternalViewer = RunInternalViewer;
  return true;
}();

// The glyph that stands for the placeholder character.
constexpr char32_t kPlaceholderGlyph = 0x25AF;

// Works on a copy and swaps one code point for one, so the text keeps its length and the column
// worked out by the layout still fits.
QString SegmentText(const std::u32string& s) {
  std::u32string t = s;
  for (char32_t& c : t)
    if (c == kPlaceholder) c = kPlaceholderGlyph;
  return QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size()));
}

// Bytes shown as text: UTF-8 where valid, else one character per byte.
QString LineToQString(const std::string& bytes) {
  // The painter uses the same splitter, so the plain text of the model and the drawn text decode a
  // line's bytes alike.
  TLineChars chars = SplitLineChars(bytes.c_str());
  return QString::fromUcs4(chars.Codes.data(), static_cast<qsizetype>(chars.Codes.size()));
}

}  // namespace

// ---------------------------------------------------------------- settings

void TViewerSettings::Read() {
  // Each value has a default, so a missing section still gives a full set of settings. The keys
  // must stay the same as those in Write, or a setting is lost between two runs.
  TIniFile ini = ConfigIni();
  WindowPos = ini.ReadString(kSection, "WindowPos", "");
  Toolbar = ini.ReadBool(kSection, "Toolbar", true);
  Statusbar = ini.ReadBool(kSection, "Statusbar", true);
  MakeBackups = ini.ReadBool(kSection, "MakeBackups", true);
  // The font is preset before StrToFont gets it by reference, so whatever the parser leaves
  // untouched has a defined value.
  Font = TFontSpec{"Courier New", 9};
  StrToFont(ini.ReadString(kSection, "Font", "Courier New;9"), Font);
  SimilarColor = static_cast<uint32_t>(ini.ReadInteger(kSection, "SimilarColor", 0xFF0000));
  DifferentColor = static_cast<uint32_t>(ini.ReadInteger(kSection, "DifferentColor", 0x0000FF));
  MissingColor = static_cast<uint32_t>(ini.ReadInteger(kSection, "MissingColor", 0xC0C0C0));
  // Read by ListBoxDrawItem: 1 paints a cross pattern where a side has no line, 2 fills the gap
  // with MissingColor, and other values leave it blank.
  MissingStyle = static_cast<int>(ini.ReadInteger(kSection, "MissingStyle", 2));
  HorizLines = ini.ReadBool(kSection, "HorizLines", false);
  // With 0 the jumps to the next or previous difference only move the caret; other values select
  // the row as well.
  DiffSelectStyle = static_cast<int>(ini.ReadInteger(kSection, "DiffSelectStyle", 0));
  ReportFont1 = ini.ReadString(kSection, "ReportFont1", "Arial;10");
  ReportFont2 = ini.ReadString(kSection, "ReportFont2", "Courier;10");
  ReportStyle = ini.ReadInteger(kSection, "ReportStyle", 0);
}

// Can throw EIniFileError when the file cannot be written; SaveSettings catches that so the viewer
// still closes.
void TViewerSettings::Write() const {
  TIniFile ini = ConfigIni();
  ini.WriteString(kSection, "WindowPos", WindowPos);
  ini.WriteBool(kSection, "Toolbar", Toolbar);
  ini.WriteBool(kSection, "Statusbar", Statusbar);
  ini.WriteBool(kSection, "MakeBackups", MakeBackups);
  ini.WriteString(kSection, "Font", FontToStr(Font));
  ini.WriteInteger(kSection, "SimilarColor", static_cast<long>(SimilarColor));
  ini.WriteInteger(kSection, "DifferentColor", static_cast<long>(DifferentColor));
  ini.WriteInteger(kSection, "MissingColor", static_cast<long>(MissingColor));
  ini.WriteInteger(kSection, "MissingStyle", MissingStyle);
  ini.WriteBool(kSection, "HorizLines", HorizLines);
  ini.WriteInteger(kSection, "DiffSelectStyle", DiffSelectStyle);
  ini.WriteString(kSection, "ReportFont1", ReportFont1);
  ini.WriteString(kSection, "ReportFont2", ReportFont2);
  ini.WriteInteger(kSection, "ReportStyle", ReportStyle);
}

// ---------------------------------------------------------------- glyphs

QPixmap CopyMarkGlyph(bool toRight) {
  // 9 x 9: a black arrow on a white ground; the bottom-left pixel stays
  // white, the colour that is left out when the mark is drawn.
  QImage img(9, 9, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so the ground must be filled before drawing.
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::black);
  p.setBrush(Qt::black);
  p.drawLine(1, 4, 7, 4);
  p.drawLine(1, 3, 7, 3);
  QPolygon head;
  if (toRight)
    head << QPoint(5, 0) << QPoint(8, 3) << QPoint(8, 4) << QPoint(5, 7);
  else
    head << QPoint(3, 0) << QPoint(0, 3) << QPoint(0, 4) << QPoint(3, 7);
  p.drawPolygon(head);
  // The painter has to let go of the image before its pixels are read and changed directly.
  p.end();
  // Taken from the image instead of being assumed. The arrow reaches down to y = 7, so the pixel
  // at (0, 8) still has the ground colour, and every pixel equal to it becomes fully transparent.
  const QRgb transparent = img.pixel(0, img.height() - 1);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == transparent) img.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QPixmap::fromImage(img);
}

// ---------------------------------------------------------------- TSyncProgress

TSyncProgress::TSyncProgress(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Synchronizing Text..."));
  // Asking for the title alone leaves out the system buttons, so the user stops the run with
  // Cancel or Escape, both of which merely set the flag.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  Bar = new QWidget(this);
  Bar->setObjectName(QStringLiteral("Bar"));
  Bar->setFixedSize(260, 17);
  // Bar is a plain QWidget; its paint events are caught in eventFilter, which saves a widget class
  // of its own.
  Bar->installEventFilter(this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // Nothing stops at once. The comparison learns of the wish at its next progress call, where
  // OnProgress turns the flag into abort.
  connect(CancelBtn, &QPushButton::clicked, this, [] { CancelRequested = true; });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Bar);
  lay->addWidget(CancelBtn, 0, Qt::AlignHCenter);
}

// Keeps the seven numbers and repaints just when one of them has changed, since progress calls can
// come in quick succession. The order matters because eventFilter reads them by index: 0 and 1 are
// the line counts, 2 and 3 the last lines, 4 and 5 the current lines, and 6 is the requirement.
void TSyncProgress::SetCounts(int32_t leftCount, int32_t rightCount, int32_t lastLeft,
                              int32_t lastRight, int32_t curLeft, int32_t curRight,
                              int32_t requirement) {
  int32_t next[7] = {leftCount, rightCount, lastLeft, lastRight, curLeft, curRight, requirement};
  if (std::equal(next, next + 7, counts_)) return;
  std::copy(next, next + 7, counts_);
  Bar->update();
}

// Drops the numbers of the former run, so the bar does not open with an old state.
void TSyncProgress::showEvent(QShowEvent* e) {
  std::fill(counts_, counts_ + 7, 0);
  QDialog::showEvent(e);
}

// Escape counts as Cancel. The base class is not called, so the dialog stays up until the code
// that runs the comparison hides it.
void TSyncProgress::reject() { CancelRequested = true; }

// Draws the bar itself and returns true for that one event, which keeps QWidget from painting over
// it; other events go on to the base class.
bool TSyncProgress::eventFilter(QObject* o, QEvent* e) {
  if (o != Bar || e->type() != QEvent::Paint) return QDialog::eventFilter(o, e);
  QPainter p(Bar);
  const QPalette& pal = palette();
  p.fillRect(Bar->rect(), pal.button());
  const int w = Bar->width();
  auto stripe = [&](int top, int bottom, int32_t count, int32_t last, int32_t cur) {
    int scale = std::max(1, (count + w / 2) / w);
    // A negative last line gives an empty bar instead of a negative width.
    int xLast = last < 0 ? 0 : last / scale;
    p.fillRect(QRect(0, top, xLast, bottom - top + 1), pal.highlight());
    int xCur = cur / scale;
    if (xCur > xLast) {
      int req = counts_[6];
      // The stretch from the last line to the current one shows the requirement by colour: white
      // up to 0, yellow for 1, red for 2 and dark red above that.
      QColor c = req <= 0 ? Qt::white : req == 1 ? Qt::yellow : req == 2 ? Qt::red : QColor(128, 0, 0);
      p.fillRect(QRect(xLast, top, xCur - xLast, bottom - top + 1), c);
    }
  };
  // The left file takes pixel rows 0 to 5 and the right one starts at 7, which leaves one row
  // between them as a gap.
  stripe(0, 5, counts_[0], counts_[2], counts_[4]);
  stripe(7, Bar->height() - 1, counts_[1], counts_[3], counts_[5]);
  return true;
}

// ---------------------------------------------------------------- small dialogs

TGoToLine::TGoToLine(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Go To Line"));
  LineNumberEdit = new QLineEdit(this);
  LineNumberEdit->setObjectName(QStringLiteral("LineNumberEdit"));
  // Lets digits through but also an empty field, and sets no limit on the length, so LineNumber
  // has to cope with both.
  LineNumberEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
  LeftSide = new QRadioButton(QStringLiteral("At &Left"), this);
  RightSide = new QRadioButton(QStringLiteral("At &Right"), this);
  LeftSide->setChecked(true);
  auto* label = new QLabel(QStringLiteral("Line #:"), this);
  label->setBuddy(LineNumberEdit);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* grid = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(LineNumberEdit);
  grid->addLayout(row);
  grid->addWidget(LeftSide);
  grid->addWidget(RightSide);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons);
}

// Gives 0 for text that TryStrToInt refuses, which GoToLine then reports as a line that was not
// found.
int TGoToLine::LineNumber() const {
  int32_t n = 0;
  return TryStrToInt(LineNumberEdit->text().toStdString(), n) ? n : 0;
}

TClipboardDlg::TClipboardDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Copy to Clipboard"));
  auto* lay = new QVBoxLayout(this);
  const char* captions[] = {"Just &Left Side", "Just &Right Side", "&Both Sides (w/Tab)"};
  // The tag is the value of Choice and, less one, the index of the caption: 1 is left, 2 is right,
  // 3 is both. CopyRowsToClipboard hands it on to ClipboardRowsText and takes 0 as a wish to copy
  // nothing.
  for (int tag = 1; tag <= 3; ++tag) {
    auto* b = new QPushButton(QString::fromLatin1(captions[tag - 1]), this);
    b->setObjectName(QStringLiteral("Choice%1").arg(tag));
    // tag is captured by value because the loop variable is gone by the time the button is
    // clicked.
    connect(b, &QPushButton::clicked, this, [this, tag] {
      Choice = tag;
      accept();
    });
    lay->addWidget(b);
  }
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  lay->addWidget(cancel);
}

TFindDialog::TFindDialog(TViewerForm* viewer) : QDialog(viewer) {
  setWindowTitle(QStringLiteral("Find"));
  // The dialog is modeless and is hidden instead of destroyed, so the text and the case option are
  // still there when Find Again reads them.
  setModal(false);
  FindText = new QLineEdit(this);
  FindText->setObjectName(QStringLiteral("FindText"));
  MatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
  auto* find = new QPushButton(QStringLiteral("&Find Next"), this);
  find->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(find, &QPushButton::clicked, viewer, &TViewerForm::FindDialogFind);
  connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
  auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
  label->setBuddy(FindText);
  auto* grid = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(FindText);
  left->addLayout(row);
  left->addWidget(MatchCase);
  auto* right = new QVBoxLayout;
  right->addWidget(find);
  right->addWidget(cancel);
  right->addStretch();
  grid->addLayout(left);
  grid->addLayout(right);
}

// ---------------------------------------------------------------- model, delegate

int TViewerModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent has no children. The count is taken straight from items_,
  // which is why a change to items_ has to be followed by Model->Reset().
  return parent.isValid() ? 0 : static_cast<int>(form_.Items().size());
}

QVariant TViewerModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  // A plain text of the row for accessibility and tests; painting is the delegate's.
  int32_t row = form_.Items()[static_cast<size_t>(index.row())].Row;
  const char* l = form_.Comparison().LeftText(row);
  const char* r = form_.Comparison().RightText(row);
  // A null text means that the side has no line in this row; it is shown as an empty string
  // because std::string must not be built from null.
  return LineToQString(l ? l : "") + QLatin1Char('\t') + LineToQString(r ? r : "");
}

// The base class is not called, so ground, selection, focus and text are all up to
// ListBoxDrawItem.
void TViewerDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  form_.ListBoxDrawItem(p, option.rect, index.row(), option.state & QStyle::State_Selected,
                        option.state & QStyle::State_HasFocus);
}

// Must agree with ItemHeight, which SelectRow uses to work out how many rows fit into the view.
QSize TViewerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), QFontMetrics(form_.ListBox->font()).height() + 4};
}

// ---------------------------------------------------------------- list

TViewerList::TViewerList(TViewerForm& form, QWidget* parent) : QListView(parent), form_(form) {
  setObjectName(QStringLiteral("ListBox"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Lets the view measure one row and use its height for the rest, which holds because the height
  // depends on the font alone.
  setUniformItemSizes(true);
  // Scrolling by item makes the value of the vertical scroll bar the index of the top item.
  // BuildDisplay, RestorePosition, Link1Click and SelectRow calculate with it on that basis.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // The view itself does not scroll sideways. Both halves are shifted together by ScrollCol, which
  // the scroll bar in the status bar controls.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, moves with no button pressed would not arrive and the cursor could not
  // change over the divider.
  setMouseTracking(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TViewerList::mousePressEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x();
  const int m = form_.DividerX();
  // A press within 2 pixels of the divider starts a drag and goes no further, so selection and
  // active side stay as they are.
  if (e->button() == Qt::LeftButton && std::abs(x - m) <= 2) {
    dragging_ = true;
    dragStartX_ = x;
    dragStartOffset_ = form_.DividerOffset;
    return;
  }
  // Set before anything else happens with the click, because the Link, Open and Open With commands
  // ask ActiveSide which file is meant.
  ActiveSide = x > m ? 2 : 1;
  form_.Header->update();
  QModelIndex idx = indexAt(e->position().toPoint());
  if (e->button() == Qt::RightButton) {
    if (form_.Items().empty()) return;
    // True limits the update to the actions of the popup; those of the menu bar are left alone.
    form_.UpdateEditCommands(true);
    // Cleared first, so a click below the last row does not leave the row of an earlier click
    // behind.
    ContextRow = -1;
    if (!idx.isValid()) return;
    QItemSelectionModel* sel = selectionModel();
    // A right click inside the selection keeps it, so the command applies to all selected rows. A
    // click outside replaces it with the clicked row.
    if (!sel->isSelected(idx)) {
      QModelIndexList rows = sel->selectedRows();
      if (rows.size() == 1 && rows[0] == currentIndex())
        sel->select(rows[0], QItemSelectionModel::Deselect);
      else if (!rows.isEmpty())
        sel->clearSelection();
      sel->select(idx, QItemSelectionModel::Select);
    }
    // NoUpdate moves the caret and leaves the selection just made as it is.
    sel->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    ContextRow = idx.row();
    form_.UpdateLineNumbers();
    form_.ShowPopup(e->globalPosition().toPoint());
    return;
  }
  // The base class comes first, because UpdateLineNumbers reads the current item that it sets.
  QListView::mousePressEvent(e);
  ContextRow = idx.isValid() ? idx.row() : -1;
  form_.UpdateLineNumbers();
}

void TViewerList::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x();
  if (dragging_) {
    // Worked out from the start of the drag, not from the last move, so no error builds up.
    // Starting at x = 400 with offset 0, a move to 430 gives 30 and a move back to 420 gives 20.
    form_.MoveDivider(dragStartOffset_ + (x - dragStartX_));
    return;
  }
  viewport()->setCursor(std::abs(x - form_.DividerX()) <= 2 ? Qt::SplitHCursor : Qt::ArrowCursor);
  QListView::mouseMoveEvent(e);
}

void TViewerList::mouseReleaseEvent(QMouseEvent* e) {
  // The base class never saw the press that began the drag, so it must not see the release either.
  if (dragging_) {
    dragging_ = false;
    return;
  }
  QListView::mouseReleaseEvent(e);
}

void TViewerList::mouseDoubleClickEvent(QMouseEvent* e) {
  QModelIndex idx = indexAt(e->position().toPoint());
  if (!idx.isValid()) return;
  // A double click on a differing row selects its whole section. On a matching row nothing
  // happens, and the base class is not asked in either case.
  int32_t row = form_.Items()[static_cast<size_t>(idx.row())].Row;
  if (form_.Comparison().RowKind(row) != lkMatch) form_.SelectSection(idx.row());
}

void TViewerList::keyPressEvent(QKeyEvent* e) {
  // Some platforms set the keypad modifier for arrow keys. Masking leaves the three modifiers that
  // matter, so the comparisons below can be exact.
  const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = e->key();
  if ((key == Qt::Key_Left || key == Qt::Key_Right)) {
    const bool right = key == Qt::Key_Right;
    if (mods == Qt::NoModifier) {
      ActiveSide = right ? 2 : 1;
      form_.Header->update();
    } else if (mods == Qt::AltModifier) {
      form_.MoveDivider(form_.DividerOffset + (right ? 100 : -100));
    } else if (mods == Qt::ControlModifier) {
      // Half the view in columns less 4, so some text stays in sight after the jump. With a width
      // of 800 and a character width of 8 this is 800 / 2 / 8 - 4 = 46.
      int n = viewport()->width() / 2 / std::max(1, form_.CharWidth()) - 4;
      right ? form_.ScrollRight(n) : form_.ScrollLeft(n);
    }
    // Left and right arrows end here under any modifier, so the view does not act on them too.
    return;
  }
  if (key == Qt::Key_Menu && mods == Qt::ShiftModifier) {
    int item = form_.CurrentItem();
    if (item < 0) return;
    QRect r = visualRect(model()->index(item, 0));
    // The popup opens 10 pixels into the half that is active, at the height of the current row.
    int x = ActiveSide == 2 ? form_.DividerX() + 10 : 10;
    form_.UpdateEditCommands(true);
    ContextRow = item;
    form_.ShowPopup(viewport()->mapToGlobal(QPoint(x, r.center().y())));
    return;
  }
  if (key == Qt::Key_Escape) {
    // Goes through the form's reject, so questions about unsaved changes come before the window
    // closes.
    form_.reject();
    return;
  }
  if (key == Qt::Key_Space && mods == Qt::NoModifier) {
    // The row of the last mouse press is preferred; the current item steps in when there is none.
    if (ContextRow < 0) ContextRow = form_.CurrentItem();
    form_.Link1Click();
    return;
  }
  // Has to be caught before the base class, whose own handling of Copy would put the text of the
  // current item alone on the clipboard.
  if (e->matches(QKeySequence::Copy)) {
    form_.CopyRowsToClipboard();
    return;
  }
  QListView::keyPressEvent(e);
}

// The selection model calls this for keyboard and program moves as well as clicks, which keeps the
// line numbers in step with the caret.
void TViewerList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  form_.UpdateLineNumbers();
}

// ---------------------------------------------------------------- header

TViewerHeader::TViewerHeader(TViewerForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("Header"));
  setFixedHeight(fontMetrics().height() + 8);
}

void TViewerHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The width is that of the list's viewport, not of the header, so the two paths stay above the
  // two halves when a vertical scroll bar narrows the list.
  PaintPathHeaders(p, rect(), form_.ListBox->viewport()->width(), FromEngine(form_.FileName[1]),
                   true, FromEngine(form_.FileName[2]), palette());
}

void TViewerHeader::mousePressEvent(QMouseEvent* e) {
  // The header is split in the middle of the viewport whatever the divider offset is, as this
  // matches how its paths are laid out.
  ActiveSide = e->position().x() > form_.ListBox->viewport()->width() / 2 ? 2 : 1;
  update();
}

void TViewerHeader::mouseDoubleClickEvent(QMouseEvent* e) {
  // The side has to be set first, because OpenFileClick opens the file for ActiveSide.
  mousePressEvent(e);
  form_.OpenFileClick();
}

// ---------------------------------------------------------------- the form

TViewerForm::TViewerForm(QWidget* parent) : QDialog(parent), cmp_(std::make_unique<TTextComparison>()) {
  setWindowTitle(QStringLiteral("File Viewer"));
  setObjectName(QStringLiteral("ViewerForm"));
  setWindowFlags(Qt::Window);
  setModal(true);
  setAcceptDrops(true);
  copyRight_ = CopyMarkGlyph(true);
  copyLeft_ = CopyMarkGlyph(false);
  cmp_->MaxRows = ConfiguredMaxRows();
  // The callback holds a bare this, which is fine because the form owns the comparison and hands
  // it to nobody who could outlive the form.
  cmp_->OnProgress = [this](TTextComparison&, int32_t lc, int32_t rc, int32_t ll, int32_t lr,
                            int32_t cl, int32_t cr, int32_t req, bool& abort) {
    OnProgress(lc, rc, ll, lr, cl, cr, req, abort);
  };
  // Read before the widgets are made, since the font, the check marks and the visible bars are
  // taken from the settings.
  Settings.Read();

  ListBox = new TViewerList(*this, this);
  QFont font = ToQFont(Settings.Font);
  // Text is placed at column times CharWidth, so the font must have a fixed pitch; with a
  // proportional one the segments of a line would drift apart.
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  ListBox->setFont(font);
  Model = new TViewerModel(*this, this);
  // Setting the model can already report a current item, at a time when the status labels do not
  // exist. UpdateLineNumbers checks for that.
  ListBox->setModel(Model);
  ListBox->setItemDelegate(new TViewerDelegate(*this, ListBox));
  Header = new TViewerHeader(*this, this);

  StatusBar = new QWidget(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFixedHeight(fontMetrics().height() + 8);
  // The labels belong to no layout; LayoutStatusBar places them by hand so that they line up with
  // the halves of the list.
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
    // ScrollLeft and ScrollRight store ScrollCol before they set the bar, so their own signal ends
    // here. What gets past is a move of the bar by the user or a value the bar has clamped.
    if (v == ScrollCol) return;
    ScrollCol = v;
    ListBox->viewport()->update();
  });

  FindDialog = new TFindDialog(this);
  SyncProgress = new TSyncProgress(this);
  // Creates MainMenu and ViewerToolbar, which the layout below needs.
  CreateMenus();

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->setMenuBar(MainMenu);
  lay->addWidget(ViewerToolbar);
  lay->addWidget(Header);
  lay->addWidget(ListBox, 1);
  lay->addWidget(StatusBar);
  ViewerToolbar->setVisible(Settings.Toolbar);
  StatusBar->setVisible(Settings.Statusbar);
  resize(800, 560);
}

TViewerForm::~TViewerForm() = default;

void TViewerForm::CreateMenus() {
  MainMenu = new QMenuBar(this);
  ViewerToolbar = new QToolBar(this);
  ViewerToolbar->setObjectName(QStringLiteral("ViewerToolbar"));
  ViewerToolbar->setIconSize(QSize(16, 16));
  // Makes a menu item and connects it with the form as context object, so the connection ends with
  // the form. An empty key leaves the item without a shortcut.
  auto act = [this](QMenu* menu, const char* text, auto slot, QKeySequence key = {}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Puts the same QAction on the toolbar that already sits in a menu, so the enabled and checked
  // states of both stay equal with no further code.
  auto button = [this](QAction* a, const char* name, const char* hint) {
    a->setIcon(ButtonGlyph(QString::fromLatin1(name)));
    a->setToolTip(QString::fromLatin1(hint));
    ViewerToolbar->addAction(a);
    // The toolbar creates the button in addAction, so it can be looked up and named only after
    // that call.
    ViewerToolbar->widgetForAction(a)->setObjectName(QString::fromLatin1(name));
  };

  QMenu* file = MainMenu->addMenu(QStringLiteral("&File"));
  QAction* open = act(file, "&Open", [this] { OpenFileClick(); });
  SaveAct = act(file, "&Save...", [this] { SaveBtnClick(false); }, QKeySequence(Qt::CTRL | Qt::Key_S));
  SaveAsAct = act(file, "Save &As...", [this] { SaveBtnClick(true); });
  // triggered comes after the check mark has changed, so isChecked already gives the new state
  // here and in the other checkable items.
  BackupAct = act(file, "&Backup Before Save", [this] { Settings.MakeBackups = BackupAct->isChecked(); });
  BackupAct->setCheckable(true);
  BackupAct->setChecked(Settings.MakeBackups);
  file->addSeparator();
  ReportAct = act(file, "Differences &Report", [this] { ReportBtnClick(); });
  act(file, "Comparison &Info", [this] { ShowComparisonInfo(ComparisonCounts()); });
  // Gets its entries in showEvent, each time the viewer is opened.
  OpenWithAct = file->addAction(QStringLiteral("Open &With"));
  file->addSeparator();
  act(file, "&Close", [this] { reject(); });

  QMenu* edit = MainMenu->addMenu(QStringLiteral("&Edit"));
  // The narrow shortcut context keeps Ctrl+C from being taken by the menu while the list has the
  // focus, so the key reaches the list's keyPressEvent.
  act(edit, "Copy to Clipboard", [this] { CopyRowsToClipboard(); }, QKeySequence(Qt::CTRL | Qt::Key_C))
      ->setShortcutContext(Qt::WidgetShortcut);
  act(edit, "Link", [this] {
    if (ContextRow < 0) ContextRow = CurrentItem();
    Link1Click();
  });
  edit->addSeparator();
  CopyRightAct = act(edit, "Copy &Right -->", [this] { MarkRows(leToRight); });
  CopyLeftAct = act(edit, "<-- Copy &Left", [this] { MarkRows(leToLeft); });
  DeleteLeftAct = act(edit, "Delete Left", [this] { MarkRows(leDelLeft); });
  DeleteRightAct = act(edit, "Delete Right", [this] { MarkRows(leDelRight); });
  UndoAct = act(edit, "&Undo Edit", [this] { MarkRows(leNone); });

  FunctionsPopup = new QMenu(this);
  // The popup has its own actions instead of sharing those of the Edit menu, because
  // UpdateEditCommands can update the popup alone.
  PopCopyRightAct = act(FunctionsPopup, "Copy &Right -->", [this] { MarkRows(leToRight); });
  PopCopyLeftAct = act(FunctionsPopup, "<-- Copy &Left", [this] { MarkRows(leToLeft); });
  PopDeleteLeftAct = act(FunctionsPopup, "Delete Left", [this] { MarkRows(leDelLeft); });
  PopDeleteRightAct = act(FunctionsPopup, "Delete Right", [this] { MarkRows(leDelRight); });
  PopUndoAct = act(FunctionsPopup, "&Undo Edit", [this] { MarkRows(leNone); });
  FunctionsPopup->addSeparator();
  act(FunctionsPopup, "Link", [this] { Link1Click(); });
  PopOpenWithAct = FunctionsPopup->addAction(QStringLiteral("Open &With"));

  QMenu* view = MainMenu->addMenu(QStringLiteral("&View"));
  // The group is exclusive, so checking one mode clears the other two.
  auto* modes = new QActionGroup(this);
  ShowAllAct = act(view, "Show &All", [this] { SetDisplayMode(TReportDisplay::ShowAll); });
  JustChangesAct = act(view, "Just &Differences", [this] { SetDisplayMode(TReportDisplay::JustChanges); });
  JustMajorChangesAct =
      act(view, "Just &Major Differences", [this] { SetDisplayMode(TReportDisplay::JustMajorChanges); });
  for (QAction* a : {ShowAllAct, JustChangesAct, JustMajorChangesAct}) {
    a->setCheckable(true);
    modes->addAction(a);
  }
  // setChecked does not emit triggered, so SetDisplayMode is not run here, when no file has been
  // loaded yet.
  ShowAllAct->setChecked(true);
  ShowWhitespaceAct = act(view, "Show &Whitespace", [this] { SetShowWhitespace(ShowWhitespaceAct->isChecked()); });
  ShowWhitespaceAct->setCheckable(true);
  view->addSeparator();
  // PageStep is asked at the time of the click, so the step follows the present width of the
  // window.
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
  for (QAction* a : {ToolbarAct, StatusbarAct}) a->setCheckable(true);
  ToolbarAct->setChecked(Settings.Toolbar);
  StatusbarAct->setChecked(Settings.Statusbar);

  QMenu* search = MainMenu->addMenu(QStringLiteral("&Search"));
  QAction* next = act(search, "&Next Difference", [this] { NextBtnClick(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
  QAction* prev = act(search, "&Previous Difference", [this] { PrevBtnClick(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* go = act(search, "&Go To Line...", [this] { GoToBtnClick(); }, QKeySequence(Qt::CTRL | Qt::Key_G));
  QAction* find = act(search, "&Find...", [this] { FindBtnClick(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
  // F3 runs the search directly with the text left in the hidden dialog.
  QAction* again = act(search, "Find &Again", [this] { FindDialogFind(); }, QKeySequence(Qt::Key_F3));
  search->addSeparator();
  QAction* refresh = act(search, "Refresh", [this] { RefreshBtnClick(); }, QKeySequence(Qt::Key_F5));

  QMenu* help = MainMenu->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&About..."), this, [this] { ShowAboutBox(this); });

  button(SaveAct, "SaveBtn", "Save");
  button(ReportAct, "ReportBtn", "Produce differences report");
  ViewerToolbar->addSeparator();
  button(ShowAllAct, "ShowAllBtn", "Show all");
  button(JustChangesAct, "JustChangesBtn", "Just differences");
  button(JustMajorChangesAct, "JustMajorChangesBtn", "Just major differences");
  button(ShowWhitespaceAct, "ShowWhitespaceBtn", "Show whitespace");
  ViewerToolbar->addSeparator();
  button(prev, "PrevBtn", "Previous difference");
  button(next, "NextBtn", "Next difference");
  button(go, "GoToBtn", "Go to line");
  button(find, "FindBtn", "Find");
  button(again, "FindAgainBtn", "Find again");
  button(refresh, "RefreshBtn", "Refresh");
  // Reachable by their keys and menus only, as the hidden buttons were.
  (void)open;
  (void)scrollLeft;
  (void)scrollRight;
}

// ---------------------------------------------------------------- loading

void TViewerForm::ReadSide(int side) {
  // All state of the side is reset first, so a side with no name or a failed load keeps nothing
  // from the file before it.
  ReadOnly[side] = false;
  Editable[side] = !NoEdit;
  stream_[side].reset();
  const std::string& name = FileName[side];
  // A side without a name has no stream but stays editable unless NoEdit is set; saving it asks
  // for a name.
  if (name.empty()) return;
  ReadOnly[side] = FileIsReadOnly(name);
  if (ReadOnly[side]) Editable[side] = false;
  auto s = std::make_unique<TMemoryStream>();
  int64_t time = 0;
  // The time is taken before the contents. If the file changes in between, its later time differs
  // from the stored one and CheckFilesChanged notices.
  if (FileWriteTime(name, time) && s->LoadFromFile(name)) {
    FileTime[side] = time;
    stream_[side] = std::move(s);
    return;
  }
  // Saved at once, since later calls may overwrite errno.
  const int err = errno;
  int code = platform::LastDosError();
  // A file that is there but could not be read would be replaced by the
  // rows alone; only a file that does not exist yet may be written.
  if (err != ENOENT) Editable[side] = false;
  // The wait cursor is lifted while the message is up and then set again, because LoadFiles takes
  // off one level at its end.
  QApplication::restoreOverrideCursor();
  ShowMessage(MsgKind::Error, "Error loading " + name + "\r\r" + DosErrorText(code));
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Loads both files, compares them and shows the result. It is the common last step of opening,
// reloading and returning from an external program.
void TViewerForm::LoadFiles() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ReadSide(1);
  ReadSide(2);
  cmp_->Rules.Assign(CurrentSession.TextRules);
  // The form keeps the streams and the comparison gets bare pointers, so a stream must live as
  // long as the comparison may read from it. A side that was not loaded passes null.
  cmp_->SetLeftStream(stream_[1].get());
  cmp_->SetRightStream(stream_[2].get());
  UpdateEditCommands(false);
  RunComparison();
  // Has to follow the comparison, because the flags are worked out from its rows.
  UpdateModified();
  QApplication::restoreOverrideCursor();
}

// A command depends on the side it changes, not on the side it reads from. With a read-only left
// file, Editable[1] is false, so Copy Left and Delete Left are greyed while Copy Right, Delete
// Right and Undo stay available.
void TViewerForm::UpdateEditCommands(bool popup) {
  auto set = [](QAction* copyRight, QAction* copyLeft, QAction* delLeft, QAction* delRight,
                QAction* undo, bool left, bool right) {
    copyRight->setEnabled(right);
    delRight->setEnabled(right);
    copyLeft->setEnabled(left);
    delLeft->setEnabled(left);
    undo->setEnabled(left || right);
  };
  if (!popup) set(CopyRightAct, CopyLeftAct, DeleteLeftAct, DeleteRightAct, UndoAct, Editable[1], Editable[2]);
  set(PopCopyRightAct, PopCopyLeftAct, PopDeleteLeftAct, PopDeleteRightAct, PopUndoAct, Editable[1],
      Editable[2]);
}

// The model is reset together with the vector, or the view could ask for items that no longer
// exist.
void TViewerForm::ClearDisplay() {
  items_.clear();
  Model->Reset();
}

// Goes from user to owner: first the items that point to rows, then the rows, then the stream
// pointers, and last the streams themselves.
void TViewerForm::FreeFiles() {
  ClearDisplay();
  cmp_->Clear();
  cmp_->SetLeftStream(nullptr);
  cmp_->SetRightStream(nullptr);
  stream_[1].reset();
  stream_[2].reset();
}

void TViewerForm::ReloadFiles() {
  // Qt stacks override cursors, so this one and the one in LoadFiles each need their own restore.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FreeFiles();
  LoadFiles();
  QApplication::restoreOverrideCursor();
}

void TViewerForm::OnProgress(int32_t leftCount, int32_t rightCount, int32_t lastLeft,
                             int32_t lastRight, int32_t curLeft, int32_t curRight,
                             int32_t requirement, bool& abort) {
  // With fewer than 500 lines on both sides together no window appears, which avoids a flicker;
  // such a run cannot be cancelled either.
  if (leftCount + rightCount < 500) return;
  SyncProgress->SetCounts(leftCount, rightCount, lastLeft, lastRight, curLeft, curRight, requirement);
  if (!SyncProgress->isVisible()) {
    SyncProgress->show();
    // Takes off one wait cursor when the progress window comes up, once per run because the window
    // then stays visible. Qt ignores a restore on an empty stack, so the caller's later restore
    // causes no trouble.
    QApplication::restoreOverrideCursor();
  }
  // The comparison occupies the GUI thread, so a click on Cancel arrives only if messages are
  // handled here.
  Prompt().ProcessMessages();
  if (CancelRequested) abort = true;
}

void TViewerForm::RunComparison() {
  // Copied again because the rules of the session may have changed since the last run.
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
  // A result of -1, which an exception also yields here, takes editing away from both sides, so no
  // marks are set on rows that may be incomplete.
  if (rc == -1) Editable[1] = Editable[2] = false;
  SyncProgress->hide();
  UpdateEditCommands(false);
  BuildDisplay(0);
}

// Fills items_ from the comparison for the present mode, then brings the scroll bars and the
// summary into line. topIndex is the item to show at the top.
void TViewerForm::BuildDisplay(int topIndex) {
  // Cleared so that cancelling the comparison does not also stop the display of the rows it did
  // produce.
  CancelRequested = false;
  const int32_t count = cmp_->RowCount();
  const bool progress = count > 2000;
  if (progress) Prompt().ProgressShow("Formatting Text for Display...");
  int lastPercent = -1;
  bool stopped = false;
  // Emptied before the build because handling messages may repaint the list. Until the new items
  // are assigned the view sees an empty model.
  ClearDisplay();
  ScrollCol = 0;
  items_ = BuildDisplayItems(*cmp_, mode_, sections_, [&](int32_t row) {
    if (progress) {
      // Calculated in 64 bits, since row times 100 leaves the int range above about 21 million
      // rows. Row 999 of 4000 gives 1000 * 100 / 4000 = 25.
      int percent = static_cast<int>((static_cast<int64_t>(row) + 1) * 100 / count);
      // New text is sent just when the whole percent changes, which keeps the cost low for long
      // files.
      if (percent != lastPercent) {
        Prompt().ProgressItem(std::to_string(percent) + "% complete");
        lastPercent = percent;
      }
      Prompt().ProcessMessages();
    }
    if (CancelRequested) stopped = true;
    // False tells BuildDisplayItems to stop. Once stopped is set it stays set.
    return !stopped;
  });
  if (stopped) {
    // A list that was cut short must not be edited, as the rows left out could not be seen.
    Editable[1] = Editable[2] = false;
    UpdateEditCommands(false);
  }
  Model->Reset();
  ListBox->verticalScrollBar()->setValue(topIndex);
  if (progress) Prompt().ProgressHide();

  const int v = VisibleColumns();
  // The scroll range is what the longest painted line needs beyond one half, but at least 100.
  // With MaxWidth 250 and 45 visible columns, over is 205 and the maximum 206; with MaxWidth 120
  // it stays 100. The upper bound keeps over + 1 within an int.
  const int64_t over = static_cast<int64_t>(MaxWidth) - v;
  ScrollBar->setMaximum(over >= 99 && over <= 2147483646 ? static_cast<int>(over + 1) : 100);
  ScrollBar->setValue(ScrollCol);
  if (cmp_->OneSided())
    Summary->clear();
  else if (sections_ == 0)
    Summary->setText(QStringLiteral("Files match"));
  else
    Summary->setText(QString::number(sections_) + QStringLiteral(" section(s) different"));
  Header->update();
  LayoutStatusBar();
}

void TViewerForm::SetDisplayMode(TReportDisplay mode) {
  mode_ = mode;
  QAction* a = mode == TReportDisplay::ShowAll       ? ShowAllAct
               : mode == TReportDisplay::JustChanges ? JustChangesAct
                                                     : JustMajorChangesAct;
  // Needed for calls that do not come from the menu; the action group then clears the other two.
  a->setChecked(true);
  // The position must be noted before the build replaces items_. It is kept as line numbers,
  // because the same row has another index in another mode.
  RememberPosition();
  BuildDisplay(0);
  RestorePosition();
}

void TViewerForm::SetShowWhitespace(bool on) {
  whitespace_ = on;
  ShowWhitespaceAct->setChecked(on);
  // A repaint is enough, because the text layout is made anew each time a row is painted.
  ListBox->viewport()->update();
}

// ---------------------------------------------------------------- geometry

int TViewerForm::ItemHeight() const { return QFontMetrics(ListBox->font()).height() + 4; }

// At least 1, because the scrolling code divides by it.
int TViewerForm::CharWidth() const {
  return std::max(1, QFontMetrics(ListBox->font()).horizontalAdvance(QLatin1Char('T')));
}

// An offset from the middle, not a fixed position, so the divider moves along when the window is
// resized. ListBoxDrawItem computes the same place from the item rectangle.
int TViewerForm::DividerX() const { return ListBox->viewport()->width() / 2 + DividerOffset; }

// Columns that fit into one half, with 12 pixels taken off the full width for the margins. A width
// of 812 and a character width of 8 give 800 / 16 = 50.
int TViewerForm::VisibleColumns() const { return (ListBox->viewport()->width() - 12) / (2 * CharWidth()); }

int TViewerForm::PageStep() const { return ListBox->viewport()->width() / 2 / CharWidth() - 4; }

void TViewerForm::ScrollLeft(int n) {
  if (ScrollCol <= 0) return;
  ScrollCol = std::max(0, ScrollCol - n);
  ScrollBar->setValue(ScrollCol);
  ListBox->viewport()->update();
}

void TViewerForm::ScrollRight(int n) {
  // Scrolling stops one column past the longest line painted so far. With MaxWidth 250 and 45
  // visible columns the limit is 206, so a step of 46 from column 180 ends at 206, not 226.
  int limit = MaxWidth - VisibleColumns() + 1;
  if (limit < 0) limit = 0;
  // The bar clamps its value to its maximum, and its signal would then write the clamped value
  // back to ScrollCol, so the maximum is raised first.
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
  // Measured on the list, so the right-hand labels begin just past its middle. At a width of 800
  // Summary runs from 173 for 226 pixels and ends at 398, and LineNum2 starts at 404. Widths that
  // would turn negative become 0.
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
  // PageStep can fall to 0 or below in a narrow window, which is no sensible page for a scroll
  // bar.
  ScrollBar->setPageStep(std::max(1, PageStep()));
  LayoutStatusBar();
}

// ---------------------------------------------------------------- painting

void TViewerForm::ListBoxDrawItem(QPainter* p, const QRect& rect, int item, bool selected,
                                  bool focused) {
  // Painting goes from back to front: ground, gaps, guide lines, text, divider, copy mark.
  // Changing the order would let one cover another.
  if (item < 0 || item >= static_cast<int>(items_.size())) return;
  const TDisplayItem& di = items_[static_cast<size_t>(item)];
  const TLineRow row = cmp_->Row(di.Row);
  const int k = row.Kind, e = row.Edit;
  const QPalette& pal = ListBox->palette();
  const int m = rect.left() + rect.width() / 2 + DividerOffset;
  const TRulesObject& rules = CurrentSession.TextRules;
  const uint32_t s = rules.StartCol(), t = rules.StopCol();
  // A stop column of 0, or one before the start column, means that there is no right-hand limit.
  const bool limited = t >= s && t > 0;
  const int cw = CharWidth();

  p->save();
  const QColor background = pal.color(QPalette::Base);
  p->fillRect(rect, selected ? pal.color(QPalette::Highlight) : background);

  const char* ownLeft = cmp_->LeftText(di.Row);
  const char* ownRight = cmp_->RightText(di.Row);
  // A row marked for copying shows the source text on the target side too, as a preview of the
  // result. ownLeft and ownRight remain what the files hold, and either may be null.
  const char* leftText = e == leToLeft ? ownRight : ownLeft;
  const char* rightText = e == leToRight ? ownLeft : ownRight;
  auto fillMissing = [&](QRect r) {
    if (Settings.MissingStyle == 1) {
      QColor c = pal.color(QPalette::Window);
      p->fillRect(r, QBrush(QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()), Qt::DiagCrossPattern));
    } else if (Settings.MissingStyle == 2) {
      p->fillRect(r, ToQColor(Settings.MissingColor));
    }
  };
  // Tests the text to be shown, not the file's own, so a gap filled by a copy mark is no longer
  // painted as missing.
  if (!leftText) fillMissing(QRect(QPoint(rect.left(), rect.top()), QPoint(m, rect.bottom())));
  if (!rightText) fillMissing(QRect(QPoint(m, rect.top()), rect.bottomRight()));

  // Light grey on white or on the window colour, a darker grey on other grounds.
  const QColor guide = (background == pal.color(QPalette::Window) || background == QColor(Qt::white))
                           ? QColor(0xC0, 0xC0, 0xC0)
                           : QColor(0x80, 0x80, 0x80);
  p->setPen(guide);
  // When matching rows are hidden, sections follow each other directly and need a line between
  // them; with all rows shown the line is a matter of the setting.
  if (di.SectionStart && (Settings.HorizLines || mode_ != TReportDisplay::ShowAll))
    p->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
  // Text starts 6 pixels into its half, so the guide lies one pixel before the start column. With
  // start column 9, no scrolling and a character width of 8, x is 8 * 8 + 5 = 69 while column 9
  // begins at 70.
  if (ScrollCol < static_cast<int>(s) - 1) {
    int x = cw * (static_cast<int>(s) - ScrollCol - 1) + 5;
    p->drawLine(rect.left() + x, rect.top(), rect.left() + x, rect.bottom());
    p->drawLine(m + x, rect.top(), m + x, rect.bottom());
  }
  if (limited) {
    // Lies just behind the stop column: for column 72 x is 8 * 72 + 5 = 581. The left guide is
    // dropped where it would cross the divider.
    int x = cw * (static_cast<int>(t) - ScrollCol) + 5;
    if (rect.left() + x < m) p->drawLine(rect.left() + x, rect.top(), rect.left() + x, rect.bottom());
    p->drawLine(m + x, rect.top(), m + x, rect.bottom());
  }
  // Two thin lines mark the caret on a row that is not selected, which is how a jump shows its
  // target when DiffSelectStyle is 0.
  if (focused && !selected) {
    p->setPen(pal.color(QPalette::Highlight));
    p->drawLine(rect.left(), rect.top() + 1, rect.right(), rect.top() + 1);
    p->drawLine(rect.left(), rect.bottom() - 1, rect.right(), rect.bottom() - 1);
  }

  const QColor different = ToQColor(Settings.DifferentColor);
  // The basic colour of a row: the font colour for a match, the colour for differences where one
  // side has no line, and SimilarColor for paired lines that differ.
  const QColor rowColor = k == lkMatch ? ToQColor(Settings.Font.Color)
                          : (k == lkLeftOnly || k == lkRightOnly) ? different
                                                                   : ToQColor(Settings.SimilarColor);
  TLineChars leftChars = SplitLineChars(leftText);
  TLineChars rightChars = SplitLineChars(rightText);
  TDifferingMiddle middle;
  // Looked for only where two lines stand against each other. After a copy mark both halves show
  // the same text, so there is nothing to set off.
  if ((k == lkSimilar || k == lkDifferent) && e != leToLeft && e != leToRight)
    middle = DifferingMiddle(leftChars.Codes, rightChars.Codes, s, t);

  auto drawSide = [&](int side, const TLineChars& chars, int x0, int x1) {
    TSideLayoutParams lp;
    lp.TabWidth = rules.TabWidth;
    lp.StartCol = s;
    lp.StopCol = t;
    lp.ShowWhitespace = whitespace_;
    lp.ScrollCol = ScrollCol;
    // A start below 0 means that no middle was worked out, and the layout parameters keep their
    // defaults.
    if (middle.LeftStart >= 0) {
      lp.MiddleStart = side == 1 ? middle.LeftStart : middle.RightStart;
      lp.MiddleEnd = side == 1 ? middle.LeftEnd : middle.RightEnd;
    }
    TSideLayout layout = LayoutSideText(chars, lp);
    // Grows as rows get painted, so the longest line is known only for what has been on screen.
    // ScrollRight therefore extends the range of the bar as it goes.
    MaxWidth = std::max(MaxWidth, layout.Columns);
    QColor fixed;
    bool strike = false;
    // The first match wins: a link mark in green, then the selection, then a deletion in
    // struck-out grey, then a copy in teal. If none applies, fixed stays invalid and the segments
    // are coloured one by one below.
    if ((side == 1 ? LinkLeftRow : LinkRightRow) == di.Row)
      fixed = QColor(0, 255, 0);
    else if (selected)
      fixed = pal.color(QPalette::HighlightedText);
    else if ((side == 1 && e == leDelLeft) || (side == 2 && e == leDelRight))
      fixed = QColor(0x80, 0x80, 0x80), strike = true;
    else if ((side == 1 && e == leToLeft) || (side == 2 && e == leToRight))
      fixed = QColor(0, 0x80, 0x80);
    QFont f = ListBox->font();
    f.setStrikeOut(strike);
    p->setFont(f);
    // Clipping keeps a long line from running over the divider into the other half.
    p->setClipRect(QRect(QPoint(x0, rect.top()), QPoint(x1, rect.bottom())));
    const int baseline = rect.top() + 1 + QFontMetrics(f).ascent() + 1;
    for (const TTextSegment& seg : layout.Segments) {
      QColor c = fixed;
      if (!c.isValid())
        c = seg.Segment == 1 || seg.Segment == 5 ? QColor(0x80, 0x80, 0x80)
            : seg.Segment == 3                   ? different
                                                 : rowColor;
      p->setPen(c);
      p->drawText(x0 + seg.Column * cw, baseline, SegmentText(seg.Text));
    }
    p->setClipping(false);
  };
  drawSide(1, leftChars, rect.left() + 6, m - 1);
  drawSide(2, rightChars, m + 6, rect.right());

  // The last item draws the divider down to the end of the viewport, so it does not stop where a
  // short list ends.
  const int bottom = item == static_cast<int>(items_.size()) - 1 ? ListBox->viewport()->height() : rect.bottom();
  auto vline = [&](int x, QPalette::ColorRole role) {
    p->setPen(pal.color(role));
    p->drawLine(x, rect.top(), x, bottom);
  };
  vline(m - 3, QPalette::Button);
  vline(m - 2, QPalette::Light);
  vline(m - 1, QPalette::Button);
  vline(m, QPalette::Button);
  vline(m + 1, QPalette::Dark);
  p->setPen(pal.color(QPalette::Shadow));
  p->drawLine(m + 2, rect.top(), m + 2, bottom);
  if (e == leToRight || e == leToLeft) {
    const QPixmap& glyph = e == leToRight ? copyRight_ : copyLeft_;
    // The mark is 9 pixels wide, so starting at m - 4 centres it on the divider; it must come
    // after the divider lines to stay visible.
    p->drawPixmap(m - 4, rect.bottom() - 4 - glyph.height() + 1, glyph);
  }
  p->restore();
}

// ---------------------------------------------------------------- status

void TViewerForm::UpdateLineNumbers() {
  if (!LineNum1) return;  // the list reports its first current item while the form is made
  int item = CurrentItem();
  LineNum1->clear();
  LineNum2->clear();
  if (item < 0) return;
  int32_t row = items_[static_cast<size_t>(item)].Row;
  // A line number of 0 means that the side has no line in this row, and its label stays blank.
  if (int n = cmp_->LeftLineNumber(row)) LineNum1->setText(QString::number(n));
  if (int n = cmp_->RightLineNumber(row)) LineNum2->setText(QString::number(n));
}

// The flags are worked out afresh from the marks on the rows, so undoing the last mark also clears
// them. A copy to a side or a deletion on it counts as a change of that side; the source of a copy
// is unchanged.
void TViewerForm::UpdateModified() {
  Modified[1] = Modified[2] = false;
  for (int32_t r = 0; r < cmp_->RowCount(); ++r) {
    switch (cmp_->Row(r).Edit) {
      case leToLeft:
      case leDelLeft: Modified[1] = true; break;
      case leToRight:
      case leDelRight: Modified[2] = true; break;
      default: break;
    }
  }
  for (int side = 1; side <= 2; ++side) {
    QLabel* info = side == 1 ? Info1 : Info2;
    // Readonly takes precedence over Modified.
    info->setText(ReadOnly[side]   ? QStringLiteral("Readonly")
                  : Modified[side] ? QStringLiteral("Modified")
                                   : QString());
  }
  const bool any = Modified[1] || Modified[2];
  SaveAct->setEnabled(any);
  SaveAsAct->setEnabled(any);
}

std::vector<int> TViewerForm::SelectedItems() const {
  std::vector<int> out;
  for (const QModelIndex& i : ListBox->selectionModel()->selectedRows()) out.push_back(i.row());
  // The selection model promises no order, while the clipboard text has to follow the rows from
  // top to bottom.
  std::sort(out.begin(), out.end());
  return out;
}

// Without a current item this gives -1, so a search that begins at CurrentItem() + 1 starts at the
// first item.
int TViewerForm::CurrentItem() const {
  QModelIndex i = ListBox->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// With select false the caret moves and the selection stays as it was.
void TViewerForm::SetCurrentItem(int item, bool select) {
  ListBox->selectionModel()->setCurrentIndex(
      Model->index(item, 0), select ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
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
    // Either side may match, which helps when one of the lines has moved. A remembered 0 is left
    // out, since it would fit the first row that lacks a line on that side.
    if ((rememberLeft_ != 0 && cmp_->LeftLineNumber(row) == rememberLeft_) ||
        (rememberRight_ != 0 && cmp_->RightLineNumber(row) == rememberRight_)) {
      found = static_cast<int>(i);
      break;
    }
  }
  SetCurrentItem(found, true);
  // Puts the row back at its old height in the view: found at item 45 with an offset of 20, the
  // top item becomes 25.
  ListBox->verticalScrollBar()->setValue(std::max(0, found - rememberOffset_));
  UpdateLineNumbers();
}

// ---------------------------------------------------------------- editing

void TViewerForm::MarkRows(TLineEdit edit) {
  // Loops over a copy of the selection, because the loop itself takes rows out of it.
  for (int item : SelectedItems()) {
    if (Editable[1] || Editable[2]) cmp_->SetRowEdit(items_[static_cast<size_t>(item)].Row, edit);
    // Selected rows are painted in the highlight colours, so the rows are deselected to let the
    // look of the mark show.
    ListBox->selectionModel()->select(Model->index(item, 0), QItemSelectionModel::Deselect);
  }
  UpdateModified();
  ListBox->viewport()->update();
}

// Returns Yes when the side was written, No when the user declined, and Cancel when the whole
// action should stop.
Answer TViewerForm::SaveSideFile(int side, bool saveAs) {
  std::string target = FileName[side];
  Answer answer;
  // A side opened without a file can only be saved under a new name.
  if (saveAs || target.empty()) {
    std::string name = target;
    if (!AskSaveFileName(side, name)) return Answer::Cancel;
    // The side now belongs to the new file, and a later load reads that one. Setting saveAs skips
    // the backup below.
    FileName[side] = target = name;
    answer = Answer::Yes;
    saveAs = true;
  } else if (!MergeOutput.empty()) {
    // The result goes to the merge output and FileName keeps naming the source, so a later load
    // reads the source again.
    target = MergeOutput;
    answer = ShowMessage(MsgKind::Confirmation, "Write modified file to " + target + "?",
                         MsgButtons::YesNoCancel);
  } else {
    answer = ShowMessage(MsgKind::Confirmation, "Save changes to " + FileName[side] + "?",
                         MsgButtons::YesNoCancel);
  }
  // MakeBackup gives its own answer; anything but Yes keeps the file from being overwritten.
  if (answer == Answer::Yes && Settings.MakeBackups && !saveAs) answer = MakeBackup(target);
  if (answer != Answer::Yes) return answer;
  // The side goes to a temporary file that replaces the target once complete.
  if (int rc = cmp_->SaveSide(side, target)) {
    ShowMessage(MsgKind::Error, "Error saving file\r\r" + DosErrorText(rc));
    // A failed save counts as Cancel, so closing the viewer stops and the marks are kept.
    return Answer::Cancel;
  }
  SavedSomething = true;
  return answer;
}

void TViewerForm::SaveBtnClick(bool saveAs) {
  UpdateModified();
  Answer a = Modified[1] ? SaveSideFile(1, saveAs) : Answer::No;
  if (a == Answer::Cancel) return;
  // With no change on the right the answer for the left is carried over. Declining the left side
  // does not keep the right one from being offered, while Cancel has already returned.
  Answer b = Modified[2] ? SaveSideFile(2, saveAs) : a;
  if (a == Answer::Yes || b == Answer::Yes) {
    // The position needs the old rows, so it is noted before they are dropped. The reload is
    // necessary because the rows describe the files as they were before the save.
    RememberPosition();
    ClearDisplay();
    ReloadFiles();
    RestorePosition();
  }
}

// Offers to save each changed side and says whether the window may close. An exception becomes a
// question, so that an error cannot keep the viewer open for good.
bool TViewerForm::FormCloseQuery() {
  try {
    UpdateModified();
    Answer answer = Answer::No;
    for (int side = 1; side <= 2; ++side)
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

// Close button, Escape and menu all end here. The save questions come first because they need the
// rows that FreeFiles drops, and nothing is torn down if the user cancels.
void TViewerForm::reject() {
  if (!FormCloseQuery()) return;
  FindDialog->hide();
  FreeFiles();
  SaveSettings();
  // Makes the next show count as a new opening and stops changeEvent from checking the files of a
  // closed viewer.
  shown_ = false;
  QDialog::reject();
}

void TViewerForm::closeEvent(QCloseEvent* e) {
  // The event is refused because reject decides whether the window closes, and hides it if so.
  e->ignore();
  reject();
}

void TViewerForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Files are loaded once per opening. Spontaneous events come from the window system, for example
  // when a minimized window is restored, and must not load them again.
  if (shown_ || e->spontaneous()) return;
  shown_ = true;
  ApplyWindowPos(this, Settings.WindowPos);
  ListBox->setFocus();
  LineNum1->clear();
  LineNum2->clear();
  // -1 means no link mark; row 0 is a valid mark.
  LinkLeftRow = LinkRightRow = -1;
  ActiveSide = 1;
  DividerOffset = 0;
  SavedSomething = false;
  for (QAction* a : {OpenWithAct, PopOpenWithAct})
    BuildOpenWithMenu(a, false, [this](const QString& caption) { OpenWithClick(caption); });
  LoadFiles();
}

void TViewerForm::OpenWithClick(const QString& caption) {
  // Also supplies the line at which the external program should open the file.
  RememberPosition();
  const int side = ActiveSide == 2 ? 2 : 1;
  const std::string name = OpenWithName(caption);
  const std::string file = FileName[side];
  const int line = side == 1 ? rememberLeft_ : rememberRight_;
  UpdateModified();
  // Saved before the program starts, so that it sees the edits made here.
  Answer answer = Modified[side] ? SaveSideFile(side, false) : Answer::No;
  if (answer == Answer::Cancel) return;
  RunExternalApp(name, file, "", line == 0 ? 1 : line);
  // Reloads what was just saved. Changes made by the external program are picked up later by
  // CheckFilesChanged, when the viewer becomes active again.
  if (answer == Answer::Yes) {
    ClearDisplay();
    LoadFiles();
    RestorePosition();
  }
}

void TViewerForm::OpenFileClick() {
  const int side = ActiveSide == 2 ? 2 : 1;
  if (Modified[side] && ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) ==
                            Answer::No)
    return;
  std::string name = FileName[side];
  // On Cancel the old name and the old display stay.
  if (!AskOpenFileName(side, name)) return;
  FileName[side] = name;
  ReloadFiles();
}

void TViewerForm::RefreshBtnClick() {
  // Noted first, because reloading replaces the rows it refers to.
  RememberPosition();
  if ((Modified[1] || Modified[2]) &&
      ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) != Answer::Yes)
    return;
  ReloadFiles();
  RestorePosition();
}

// Works in two steps: one call marks a line on the active side, and once both sides have a mark
// the two lines are joined through Relink.
void TViewerForm::Link1Click() {
  const int side = ActiveSide == 2 ? 2 : 1;
  int offset = 0;
  if (ContextRow >= 0 && ContextRow < static_cast<int>(items_.size())) {
    // Distance from the top of the view, used below to show the line at the same height after the
    // rebuild.
    offset = ContextRow - ListBox->verticalScrollBar()->value();
    int32_t row = items_[static_cast<size_t>(ContextRow)].Row;
    int32_t& mark = side == 1 ? LinkLeftRow : LinkRightRow;
    int32_t line = side == 1 ? cmp_->Row(row).LeftLine : cmp_->Row(row).RightLine;
    if (mark == row)
      mark = -1;
    else if (line >= 0)
      mark = row, linkLine_ = line + 1;
    else
      mark = -1;
  }
  if (LinkLeftRow == -1 || LinkRightRow == -1) {
    ListBox->viewport()->update();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Relinking compares text and can report progress, so a cancel left from an earlier run must not
  // stop it.
  CancelRequested = false;
  int rc = 0;
  try {
    rc = cmp_->Relink(LinkLeftRow, LinkRightRow);
  } catch (const std::exception& e) {
    rc = -1;
    ShowError(e.what());
  }
  SyncProgress->hide();
  // The marks are row numbers, and these may no longer fit once the rows have been rearranged.
  LinkLeftRow = LinkRightRow = -1;
  QApplication::restoreOverrideCursor();
  if (rc == -1) Editable[1] = Editable[2] = false;
  BuildDisplay(ListBox->verticalScrollBar()->value());
  if (items_.empty()) return;
  // The last item is the fallback. Looking for the first number at or above linkLine_ also finds a
  // place when the display mode hides the line itself.
  int found = static_cast<int>(items_.size()) - 1;
  for (size_t i = 0; i < items_.size(); ++i) {
    int32_t row = items_[i].Row;
    int n = side == 1 ? cmp_->LeftLineNumber(row) : cmp_->RightLineNumber(row);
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
  // Keeps some context around the target. With 30 visible rows and item 100 on top, items 103 to
  // 127 leave the view as it is; for others the target becomes the fourth row from the top.
  if (item - top < 3 || item - top > visible - 3) ListBox->verticalScrollBar()->setValue(std::max(0, item - 3));
  SetCurrentItem(item, true);
  // SetCurrentItem has selected the row, so for caretOnly that is taken back and the caret stays.
  if (caretOnly) ListBox->selectionModel()->select(Model->index(item, 0), QItemSelectionModel::Deselect);
  UpdateLineNumbers();
}

void TViewerForm::NextBtnClick() {
  // 1 is added before the cast, so having no current item gives 0 and not a huge index. Only the
  // first row of a section counts, so one jump passes a whole block.
  for (size_t i = static_cast<size_t>(CurrentItem() + 1); i < items_.size(); ++i) {
    if (items_[i].SectionStart && cmp_->RowKind(items_[i].Row) != lkMatch) {
      SelectRow(static_cast<int>(i), Settings.DiffSelectStyle == 0);
      return;
    }
  }
  ShowWarning("Next difference not found");
}

void TViewerForm::PrevBtnClick() {
  // Goes back to the start of the present section first, or the search would find that section
  // again. From item 57 in a section that starts at 50, the search begins at 49.
  int i = CurrentItem();
  while (i > 0 && !items_[static_cast<size_t>(i)].SectionStart) --i;
  for (--i; i >= 0; --i) {
    if (items_[static_cast<size_t>(i)].SectionStart && cmp_->RowKind(items_[static_cast<size_t>(i)].Row) != lkMatch) {
      SelectRow(i, Settings.DiffSelectStyle == 0);
      return;
    }
  }
  ShowWarning("Previous difference not found");
}

void TViewerForm::GoToBtnClick() {
  int number = 0, side = 1;
  if (AskGoToLine(number, side)) GoToLine(number, side);
}

// Looks through the items shown, so a line hidden by the display mode is reported as not found.
bool TViewerForm::GoToLine(int number, int side) {
  if (number > 0) {
    for (size_t i = 0; i < items_.size(); ++i) {
      int32_t row = items_[i].Row;
      if ((side == 1 ? cmp_->LeftLineNumber(row) : cmp_->RightLineNumber(row)) == number) {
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

void TViewerForm::FindDialogFind() {
  // Hidden before the search so that the dialog does not cover the row found.
  FindDialog->hide();
  const std::string text = ToEngine(FindDialog->FindText->text());
  if (text.empty()) return;
  const bool matchCase = FindDialog->MatchCase->isChecked();
  // Starts after the current item and does not wrap around, so repeated calls walk through the
  // matches to the end. The file's own text is searched, without regard to edit marks.
  for (size_t i = static_cast<size_t>(CurrentItem() + 1); i < items_.size(); ++i) {
    int32_t row = items_[i].Row;
    if (LineContainsText(cmp_->LeftText(row), text, matchCase) ||
        LineContainsText(cmp_->RightText(row), text, matchCase)) {
      SelectRow(static_cast<int>(i), false);
      return;
    }
  }
  ShowInfo("Match not found");
}

// Selects from the start of the item's section up to the row before the next start, or to the end
// of the list. With starts at 4 and 9, item 6 selects 4 to 8, and the caret stays on 6.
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
  sel->select(QItemSelection(Model->index(first, 0), Model->index(last, 0)), QItemSelectionModel::Select);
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
  // If all selected rows match, the sides hold the same lines in the sense of the comparison, so
  // the left one is taken without asking.
  int choice = mismatch ? AskClipboardChoice() : 1;
  if (choice == 0) return;
  std::string text = ClipboardRowsText(*cmp_, rows, choice);
  QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TViewerForm::ReportBtnClick() {
  DifferencesReportOptions opt = ReportOptionsFromConfig();
  // The style and the display mode come from the viewer and override what the general
  // configuration supplied, so the report follows what is on screen.
  opt.SetReportStyle(Settings.ReportStyle);
  opt.display = mode_;
  std::string file = "Report.prn";
  // 0 means cancelled, 1 the printer, 2 a file and 3 the clipboard.
  int dest = AskReportDestination(file);
  if (dest == 0) return;
  if (dest == 1) {
    opt.headerFont = Settings.ReportFont1;
    opt.bodyFont = Settings.ReportFont2;
    PrintDifferencesReportTo(this, *cmp_, FileName[1], FileName[2], opt, MaxWidth);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TDifferencesReport report = BuildDifferencesReport(*cmp_, FileName[1], FileName[2], opt);
  QApplication::restoreOverrideCursor();
  if (dest == 3) {
    CopyLinesToClipboard(report.Lines);
    return;
  }
  WriteReportFile(QString::fromStdString(file), report.Lines);
}

// Counts the items shown, so rows hidden by the display mode are not included.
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
  // shown_ keeps the check from running before the first load and after closing.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && shown_) CheckFilesChanged();
  // Minimising the viewer puts the whole program away, the windows under it too.
  if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // Tooltips and popups are left out, as they are no windows a user could restore later.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != this && w->isVisible() && !(w->windowState() & Qt::WindowMinimized) &&
          w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
        w->showMinimized();
  }
}

void TViewerForm::CheckFilesChanged() {
  // A message box takes the activation and gives it back, which leads here again through
  // changeEvent. The flag stops that from opening a second question.
  if (checkingFiles_) return;
  checkingFiles_ = true;
  for (int side = 1; side <= 2; ++side) {
    if (FileName[side].empty()) continue;
    int64_t time = 0;
    if (!FileWriteTime(FileName[side], time) || time == FileTime[side]) continue;
    // Stored before the question, so that answering No does not bring the same question up at the
    // next activation. A reload also renews the other side's time, which spares a second question.
    FileTime[side] = time;
    if (ShowMessage(MsgKind::Confirmation, "File(s) changed on disk.  Reload?", MsgButtons::YesNo) ==
        Answer::Yes)
      RefreshBtnClick();
  }
  checkingFiles_ = false;
}

// The first file goes to the side it was dropped on and a second one to the other side; further
// names are ignored. A negative x means that no half was hit, and ActiveSide decides.
void TViewerForm::DropFiles(const std::vector<std::string>& names, int x) {
  raise();
  activateWindow();
  int side = x < 0 ? ActiveSide : (x > ListBox->viewport()->width() / 2 ? 2 : 1);
  bool taken = false;
  for (size_t i = 0; i < names.size() && i < 2; ++i) {
    if (Modified[side] &&
        ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) == Answer::No)
      break;
    FileName[side] = names[i];
    taken = true;
    // 3 - side turns 1 into 2 and 2 into 1.
    side = 3 - side;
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
  // Stays -1 for a drop on the menu, toolbar or status bar. Otherwise x is measured from the left
  // edge of the list, the base DropFiles expects.
  int x = -1;
  if (Header->geometry().contains(pos) || ListBox->geometry().contains(pos))
    x = pos.x() - ListBox->geometry().left();
  e->acceptProposedAction();
  DropFiles(names, x);
}

// ---------------------------------------------------------------- dialogs

// The folder of a side's file, where a dialog about that side starts.
static QString FolderOfFile(const std::string& file) {
  // An empty name gives an empty folder and not the current directory, which absolutePath would
  // return for it.
  return file.empty() ? QString() : QFileInfo(FromEngine(file)).absolutePath();
}

bool TViewerForm::AskSaveFileName(int side, std::string& name) {
  // A side without a file starts beside the other side's file.
  QString f = ExecuteSaveDialog(this, QString(), QString::fromStdString(name),
                                FolderOfFile(FileName[3 - side]));
  // An empty result means that the user cancelled; name is then left as the caller passed it.
  if (f.isEmpty()) return false;
  name = f.toStdString();
  return true;
}

bool TViewerForm::AskOpenFileName(int side, std::string& name) {
  QString f = QFileDialog::getOpenFileName(
      this, side == 1 ? QStringLiteral("Open File - Left Side") : QStringLiteral("Open File - Right Side"),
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

bool TViewerForm::AskGoToLine(int& number, int& side) {
  TGoToLine dlg(this);
  // number and side are set just when the dialog is accepted.
  if (dlg.exec() != QDialog::Accepted) return false;
  number = dlg.LineNumber();
  side = dlg.RightSide->isChecked() ? 2 : 1;
  return true;
}

// Turns the dialog's choice into the codes used by ReportBtnClick. file changes only when 2 is
// returned; cancelling the file dialog gives 0, like cancelling the choice itself.
int TViewerForm::AskReportDestination(std::string& file) {
  int choice = ExecuteReportDlg(this, QStringLiteral("Differences Report"));
  if (choice == TReportDlg::kPrinter) return 1;
  if (choice != TReportDlg::kFile) return choice == TReportDlg::kClipboard ? 3 : 0;
  const int side = ActiveSide == 2 ? 2 : 1;
  QString f = ExecuteSaveDialog(
      this, QStringLiteral("Save Report"), FromEngine(file),
      FolderOfFile(FileName[side].empty() ? FileName[3 - side] : FileName[side]));
  if (f.isEmpty()) return 0;
  file = f.toStdString();
  return 2;
}

void TViewerForm::ShowComparisonInfo(const TCounts& c) {
  // The dialog lives on the stack and owns its labels and button as children, so all of them go
  // when the function returns.
  QDialog dlg(this);
  dlg.setWindowTitle(QStringLiteral("Comparison Info"));
  auto* form = new QFormLayout(&dlg);
  form->addRow(QStringLiteral("Matches:"), new QLabel(QString::number(c.Matches), &dlg));
  form->addRow(QStringLiteral("Mismatches:"), new QLabel(QString::number(c.Mismatches), &dlg));
  form->addRow(QStringLiteral("Left side only:"), new QLabel(QString::number(c.LeftOnly), &dlg));
  form->addRow(QStringLiteral("Right side only:"), new QLabel(QString::number(c.RightOnly), &dlg));
  auto* ok = new QPushButton(QStringLiteral("OK"), &dlg);
  connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  form->addRow(ok);
  dlg.exec();
}

// ---------------------------------------------------------------- entry

int RunInternalViewer(const std::string& left, const std::string& right) {
  TViewerForm viewer;
  // The names and options must be in place before exec, because the show event it causes loads the
  // files.
  viewer.FileName[1] = left;
  viewer.FileName[2] = right;
  // Empty means that saving goes to the files themselves; the option, when given, redirects it.
  viewer.MergeOutput.clear();
  OptionValue(CommandOptions, "mergeoutput", viewer.MergeOutput);
  viewer.NoEdit = HasOption(CommandOptions, "noedit");
  viewer.exec();
  // Tells the caller whether at least one side was written while the viewer was open.
  return viewer.SavedSomething ? 1 : 0;
}

}  // namespace qv::gui
