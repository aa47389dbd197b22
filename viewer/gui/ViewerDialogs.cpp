/*
 * Builds the small windows used around a comparison and hands their outcome back in three ways.
 * The progress window is fed counts while an alignment runs, paints them as two stripes and
 * answers only by raising the shared CancelRequested flag, which the running work has to look at.
 * The line and clipboard dialogs leave their result in members, to be read after they close. The
 * find dialog stays open and calls the viewer directly, while the info box just shows its counts
 * and returns.
 */
#include "viewer/gui/ViewerDialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/core/Globals.h"
#include "shell/core/QVProcs.h"
#include "shell/gui/DialogFit.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {

TSyncProgress::TSyncProgress(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Synchronizing Text..."));
  // These flags leave a title without the usual window buttons, so stopping goes through Cancel or
  // Escape.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  Bar = new QWidget(this);
  Bar->setObjectName(QStringLiteral("Bar"));
  Bar->setFixedSize(260, 17);
  Bar->installEventFilter(this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // Only raises the flag; the window stays up until the viewer hides it.
  connect(CancelBtn, &QPushButton::clicked, this, [] { CancelRequested = true; });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Bar);
  lay->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  FitCaption(this);
}

// The seven numbers are kept in argument order and eventFilter picks them by index: totals at 0
// and 1, last lines at 2 and 3, current lines at 4 and 5, the requirement at 6. Keep both in step.
// Unchanged numbers cause no repaint.
void TSyncProgress::SetCounts(int32_t leftCount, int32_t rightCount, int32_t lastLeft, int32_t lastRight,
                              int32_t curLeft, int32_t curRight, int32_t requirement) {
  int32_t next[7] = {leftCount, rightCount, lastLeft, lastRight, curLeft, curRight, requirement};
  if (std::equal(next, next + 7, counts_)) return;
  std::copy(next, next + 7, counts_);
  Bar->update();
}

void TSyncProgress::showEvent(QShowEvent* e) {
  // Zeroed at each showing, so the bar does not start with the stripes of an earlier run.
  std::fill(counts_, counts_ + 7, 0);
  QDialog::showEvent(e);
}

// The base version would hide the dialog while the alignment is still running, so it is not
// called.
void TSyncProgress::reject() { CancelRequested = true; }

// Bar is a plain widget without painting of its own: its paint events are drawn here and reported
// as handled, and other events go the normal way.
bool TSyncProgress::eventFilter(QObject* o, QEvent* e) {
  if (o != Bar || e->type() != QEvent::Paint) return QDialog::eventFilter(o, e);
  QPainter p(Bar);
  const QPalette& pal = palette();
  p.fillRect(Bar->rect(), pal.button());
  const int w = Bar->width();
  auto stripe = [&](int top, int bottom, int32_t count, int32_t last, int32_t cur) {
    // Lines per pixel, rounded and at least 1 so that short files do not divide by zero. With 1000
    // lines on 260 pixels the scale is 4: a last line of 400 fills 100 pixels, and a current line
    // of 480 adds 20 more in the requirement's colour.
    int scale = std::max(1, (count + w / 2) / w);
    int xLast = last < 0 ? 0 : last / scale;
    p.fillRect(QRect(0, top, xLast, bottom - top + 1), pal.highlight());
    int xCur = cur / scale;
    if (xCur > xLast) {
      int req = counts_[6];
      QColor c = req <= 0 ? Qt::white : req == 1 ? Qt::yellow : req == 2 ? Qt::red : QColor(128, 0, 0);
      p.fillRect(QRect(xLast, top, xCur - xLast, bottom - top + 1), c);
    }
  };
  // Both bounds are inclusive: the left file has pixel rows 0 to 5, the right one 7 to 16, and row
  // 6 stays background between them.
  stripe(0, 5, counts_[0], counts_[2], counts_[4]);
  stripe(7, Bar->height() - 1, counts_[1], counts_[3], counts_[5]);
  return true;
}

TGoToLine::TGoToLine(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Go To Line"));
  LineNumberEdit = new QLineEdit(this);
  LineNumberEdit->setObjectName(QStringLiteral("LineNumberEdit"));
  // Only digits can be typed, so no sign or blank reaches LineNumber; an empty field is still
  // allowed.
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
  FitCaption(this);
}

// A failed conversion answers 0, which cannot be mistaken for a line, as those count from 1.
int TGoToLine::LineNumber() const {
  int32_t n = 0;
  return TryStrToInt(LineNumberEdit->text().toStdString(), n) ? n : 0;
}

TClipboardDlg::TClipboardDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Copy to Clipboard"));
  auto* lay = new QVBoxLayout(this);
  const char* captions[] = {"Just &Left Side", "Just &Right Side", "&Both Sides (w/Tab)"};
  // The tag is cast straight to TClipboardChoice, so the captions must stay in the order of its
  // values 1 to 3. Cancel leaves Choice at None.
  for (int tag = 1; tag <= 3; ++tag) {
    auto* b = new QPushButton(QString::fromLatin1(captions[tag - 1]), this);
    b->setObjectName(QStringLiteral("Choice%1").arg(tag));
    connect(b, &QPushButton::clicked, this, [this, tag] {
      Choice = static_cast<TClipboardChoice>(tag);
      accept();
    });
    lay->addWidget(b);
  }
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  lay->addWidget(cancel);
  setFixedSize(sizeHint());
  FitCaption(this);
  CentreOnScreen(this);
}

TFindDialog::TFindDialog(TViewerForm* viewer) : QDialog(viewer) {
  setWindowTitle(QStringLiteral("Find"));
  setModal(false);
  FindText = new QLineEdit(this);
  FindText->setObjectName(QStringLiteral("FindText"));
  MatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
  auto* find = new QPushButton(QStringLiteral("&Find Next"), this);
  find->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Find Next does not close the dialog, so a search can be repeated at once.
  connect(find, &QPushButton::clicked, viewer, &TViewerForm::FindDialogFind);
  // Hiding instead of destroying keeps the text and the case option for the next time.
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
  FitCaption(this);
}

// ---------------------------------------------------------------- comparison info

void ExecComparisonInfo(QWidget* parent, const TRowKindCounts& c) {
  // The dialog lives on the stack and owns its labels and button, so they go with it when exec
  // returns.
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Comparison Info"));
  auto* form = new QFormLayout(&dlg);
  form->addRow(QStringLiteral("Matches:"), new QLabel(QString::number(c.Matches), &dlg));
  form->addRow(QStringLiteral("Mismatches:"), new QLabel(QString::number(c.Mismatches), &dlg));
  form->addRow(QStringLiteral("Left side only:"), new QLabel(QString::number(c.LeftOnly), &dlg));
  form->addRow(QStringLiteral("Right side only:"), new QLabel(QString::number(c.RightOnly), &dlg));
  auto* ok = new QPushButton(QStringLiteral("OK"), &dlg);
  QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  form->addRow(ok);
  dlg.setFixedSize(dlg.sizeHint());
  FitCaption(&dlg);
  CentreOnScreen(&dlg);
  dlg.exec();
}

}  // namespace qv::gui
