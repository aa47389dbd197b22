/*
 * Lets the user enter or switch off the cutoff time, or take it from a listed entry.
 * ExecuteCutoffDialog loads the tree's values into the form and writes them back only after OK;
 * the form itself never touches the tree. AcquireCutoff sets the time directly, without a dialog.
 */
#include "mainwin/gui/CutoffDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "folders/core/EntryCompare.h"
#include "folders/core/TreeCompare.h"
#include "help/gui/Help.h"
#include "platform/FileTime.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

TCutOffForm::TCutOffForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Set Cutoff Date, Time"));
  auto* text = new QLabel(
      QStringLiteral("Files older than this will appear in \"older than cutoff\" color, and may "
                     "be excluded in the display."),
      this);
  text->setWordWrap(true);
  Edit = new QLineEdit(this);
  Edit->setObjectName(QStringLiteral("Edit"));
  auto* label = new QLabel(QStringLiteral("Cutoff:"), this);
  label->setBuddy(Edit);
  DisableCutoff = new QCheckBox(QStringLiteral("&Disable cutoff feature"), this);
  DisableCutoff->setObjectName(QStringLiteral("DisableCutoff"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // Goes to this class's accept, so the text is checked before the dialog can close.
  connect(OKBtn, &QPushButton::clicked, this, &TCutOffForm::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* editRow = new QHBoxLayout;
  editRow->addWidget(label);
  editRow->addWidget(Edit, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  SetHelpContext(this, kHelpCutoff);
  buttons->addWidget(NewHelpButton(this));
  auto* top = new QVBoxLayout(this);
  top->addWidget(text);
  top->addLayout(editRow);
  top->addWidget(DisableCutoff);
  top->addSpacing(6);
  top->addLayout(buttons);
  text->setMinimumWidth(300);
  setFixedSize(sizeHint());
  FitCaption(this);
}

void TCutOffForm::SetCutoff(int64_t time, bool disabled) {
  Edit->setText(FromEngine(FormatFileTime(time)));
  DisableCutoff->setChecked(disabled);
}

// With the whole text selected, typing replaces the old cutoff at once.
void TCutOffForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Edit->setFocus();
  Edit->selectAll();
}

// An empty field means the earliest cutoff time. The text is checked even when the disable box is
// ticked.
void TCutOffForm::accept() {
  int64_t time = EarliestCutoffTime();
  if (!Edit->text().isEmpty()) {
    try {
      time = ParseFileTime(ToEngine(Edit->text()));
    } catch (const std::invalid_argument&) {
      // Unreadable text keeps the dialog open, with CutoffTime and Disabled not yet changed.
      QApplication::beep();
      Edit->setFocus();
      return;
    }
  }
  CutoffTime = time;
  Disabled = DisableCutoff->isChecked();
  QDialog::accept();
}

int64_t EarliestCutoffTime() {
  int64_t t = 0;
  // A DOS date holds the day in bits 0 to 4, the month from bit 5 and the years since 1980 from
  // bit 9, so this is 1 January 1980 at midnight.
  platform::DosDateTimeToFileTime((1 << 5) | 1, 0, t);
  return t;
}

bool ExecuteCutoffDialog(QWidget* owner, TTreeCompare& tree) {
  TCutOffForm form(owner);
  form.SetCutoff(tree.CutoffTime, tree.CutoffDisabled);
  if (form.exec() != QDialog::Accepted) return false;
  tree.CutoffTime = form.CutoffTime;
  tree.CutoffDisabled = form.Disabled;
  return true;
}

// Answers false and changes nothing for a row out of range or a side without an entry.
// CutoffDisabled stays as it was, so a disabled cutoff takes the new time but remains off.
bool AcquireCutoff(TTreeCompare& tree, int row, TSide side) {
  if (row < 0 || row >= tree.Display.Count()) return false;
  const TEntryCompare* pair = tree.Display.Row(row);
  const TEntry* entry = pair->Entry(side);
  if (!entry) return false;
  tree.CutoffTime = entry->Time;
  return true;
}

QString CutoffMenuCaption(const TTreeCompare& tree) {
  QString caption = QStringLiteral("Set &Cutoff");
  // A disabled cutoff shows no time.
  if (!tree.CutoffDisabled)
    caption += QStringLiteral(" (") + FromEngine(FormatFileTime(tree.CutoffTime)) + QStringLiteral(")");
  return caption;
}

}  // namespace qv::gui
