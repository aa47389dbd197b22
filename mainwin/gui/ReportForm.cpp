/*
 * Shows one Quick Compare run in a window of its own: Start clears the form, ShowFile names the
 * file in hand, and ShowResult fills in the outcome and then waits in a local event loop. The
 * Cancel button, Escape and the window's close button lead to Stop, which sets the global
 * CancelRequested and emits Stopped, the signal that ends that wait. The result's lines are kept
 * apart from the memo, so copying and printing work while the memo is hidden. ExecuteQuickCompare
 * finds or makes the form for an owner and hands it to QuickCompareSelection as its view.
 */
#include "mainwin/gui/ReportForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "fileops/gui/FileOpsDialogs.h"
#include "report/gui/PrintReport.h"
#include "shell/core/Prompt.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

namespace {
constexpr int kMemoHeight = 260;
}

TReportForm::TReportForm(QWidget* parent) : QDialog(parent, Qt::Window) {
  setObjectName(QStringLiteral("ReportForm"));
  setModal(false);
  panel_ = new QWidget(this);
  Image = new QLabel(panel_);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setFixedSize(32, 32);
  DisplayLabel = new TPathLabel(QString(), panel_);
  DisplayLabel->setObjectName(QStringLiteral("DisplayLabel"));
  DisplayLabel->setAlignment(Qt::AlignCenter);
  DisplayLabel->setMinimumWidth(380);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), panel_);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  DetailsBtn = new QPushButton(QStringLiteral("&Details"), panel_);
  DetailsBtn->setObjectName(QStringLiteral("DetailsBtn"));
  CopyBtn = new QPushButton(QStringLiteral("Copy to Clipboard"), panel_);
  CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
  // Enter closes the finished summary; it never copies nor prints.
  CopyBtn->setAutoDefault(false);
  PrintBtn = new QPushButton(QStringLiteral("Print Report"), panel_);
  PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
  PrintBtn->setAutoDefault(false);
  auto* line = new QFrame(panel_);
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  connect(CancelBtn, &QPushButton::clicked, this, &TReportForm::Stop);
  connect(DetailsBtn, &QPushButton::clicked, this, &TReportForm::DetailsBtnClick);
  connect(CopyBtn, &QPushButton::clicked, this, &TReportForm::CopyBtnClick);
  connect(PrintBtn, &QPushButton::clicked, this, &TReportForm::PrintBtnClick);

  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setMinimumHeight(kMemoHeight);

  auto* labelRow = new QHBoxLayout;
  labelRow->addWidget(Image);
  labelRow->addWidget(DisplayLabel, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CopyBtn);
  buttons->addWidget(PrintBtn);
  buttons->addStretch(1);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(DetailsBtn);
  auto* panelLayout = new QVBoxLayout(panel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addLayout(labelRow);
  panelLayout->addLayout(buttons);
  panelLayout->addWidget(line);
  auto* top = new QVBoxLayout(this);
  top->addWidget(panel_);
  top->addWidget(Memo, 1);
  // The memo is hidden before the height is measured: a layout leaves hidden widgets out, so the
  // fixed height is that of the panel alone.
  Memo->hide();
  setFixedHeight(minimumSizeHint().height());
  FitCaption(this);
}

void TReportForm::Start(const std::string& caption) {
  setWindowTitle(FromEngine(caption));
  Image->clear();
  CancelBtn->setText(QStringLiteral("Cancel"));
  DetailsBtn->setEnabled(false);
  CopyBtn->setEnabled(false);
  PrintBtn->setEnabled(false);
  Memo->clear();
  lines_.clear();
  DisplayLabel->clear();
  // DetailsBtnClick toggles, so it is called here just to fold up a memo left open by the last
  // run.
  if (ShowsDetails()) DetailsBtnClick();
  show();
  raise();
  QApplication::processEvents();
}

void TReportForm::ShowFile(const std::string& relativePath) {
  DisplayLabel->setText(FromEngine(relativePath));
  // Draws at once; update() would wait for the event loop, which a running comparison may not
  // reach.
  repaint();
}

void TReportForm::ShowResult(const TQuickCompareSummary& summary) {
  const QStyle::StandardPixmap icon =
      summary.Warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
  Image->setPixmap(SharpPixmap(MessageIcon(icon), 32, this));
  DisplayLabel->setText(FromEngine(summary.Label));
  lines_ = summary.Lines;
  QStringList text;
  for (const std::string& l : lines_) text << FromEngine(l);
  Memo->setPlainText(text.join(QLatin1Char('\n')));
  DetailsBtn->setEnabled(true);
  CopyBtn->setEnabled(true);
  PrintBtn->setEnabled(true);
  CancelBtn->setText(QStringLiteral("Close"));
  CancelBtn->setDefault(true);
  CancelBtn->setFocus();
  // A window closed or cancelled during the run has already emitted Stopped, so a wait begun now
  // would have no signal left to end it.
  if (!isVisible() || CancelRequested) return;
  QEventLoop wait;
  connect(this, &TReportForm::Stopped, &wait, &QEventLoop::quit);
  wait.exec();
  // Closing a finished summary cancels nothing; a flag left set would stop
  // whatever runs next without clearing it first.
  CancelRequested = false;
}

// isHidden reports the memo's own hide() and show(). isVisible would also be false while the form
// itself is closed, and Start asks before it shows the form.
bool TReportForm::ShowsDetails() const { return !Memo->isHidden(); }

void TReportForm::DetailsBtnClick() {
  // The short window is the panel alone and keeps its height; the full one
  // gives the memo whatever the user makes of it.
  if (!ShowsDetails()) {
    // setFixedHeight pinned both the minimum and the maximum, so both are released before the memo
    // needs room.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    Memo->show();
    layout()->activate();
    resize(width(), sizeHint().height());
  } else {
    Memo->hide();
    layout()->activate();
    setFixedHeight(minimumSizeHint().height());
  }
}

void TReportForm::CopyBtnClick() {
  const QString selected = Memo->textCursor().selectedText();
  if (selected.isEmpty()) {
    CopyLinesToClipboard(lines_);
    return;
  }
  QString text = selected;
  // Qt separates the lines of a selection with U+2029; two selected lines "a" and "b" reach the
  // clipboard as "a", CR LF, "b".
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  QApplication::clipboard()->setText(text);
}

void TReportForm::PrintBtnClick() {
  QStringList lines;
  for (const std::string& l : lines_) lines << FromEngine(l);
  // The font's character height in pixels at 96 dpi, as everywhere in printing.
  const QFont f = font();
  // pixelSize() is -1 for a font set in points, and the height then comes from the point size.
  PrintMemo(this, lines, f.pixelSize() > 0 ? f.pixelSize() : -FontHeightFromPoints(f.pointSize()));
}

void TReportForm::Stop() {
  CancelRequested = true;
  emit Stopped();
}

void TReportForm::closeEvent(QCloseEvent* e) {
  Stop();
  QDialog::closeEvent(e);
}

// QDialog calls this for Escape, and also from its closeEvent, so one closing can run Stop twice;
// the second call changes nothing.
void TReportForm::reject() {
  Stop();
  hide();
}

TQuickCompareSummary ExecuteQuickCompare(QWidget* owner, TTreeCompare& tree,
                                         const TRowSelection& selection) {
  // The form is a window of its own, not a child of the owner: the owner
  // disables itself for the run, and that would disable a child's Cancel.
  static const char kProperty[] = "qvSummaryWindow";
  TReportForm* form =
      owner ? qobject_cast<TReportForm*>(owner->property(kProperty).value<QObject*>()) : nullptr;
  std::unique_ptr<TReportForm> own;
  if (!form) {
    form = new TReportForm;
    if (owner) {
      owner->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(form)));
      // Kept above the owner by the window manager all the same.
      form->winId();
      // windowHandle() is null until the native window exists, which is why winId() is called
      // first.
      if (QWindow* ownerWindow = owner->window()->windowHandle())
        form->windowHandle()->setTransientParent(ownerWindow);
      QObject::connect(owner, &QObject::destroyed, [form] { delete form; });
    } else {
      // Without an owner to keep it, the form lives until this call returns.
      own.reset(form);
    }
  }
  return QuickCompareSelection(tree, selection, *form);
}

}  // namespace qv::gui
