#include "shell/gui/CompareFilesOnly.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "cli/core/Startup.h"
#include "folders/core/QuickCompare.h"
#include "openwith/core/OpenWith.h"
#include "session/core/Session.h"
#include "shell/core/Switches.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

TCompareFilesOnly::TCompareFilesOnly(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Quorva Compare"));
  ProgramIcon = new QLabel(this);
  ProgramIcon->setPixmap(SharpPixmap(QApplication::windowIcon(), 32, this));
  FirstFile = new QLabel(this);
  FirstFile->setObjectName(QStringLiteral("FirstFile"));
  SecondFile = new QLabel(this);
  SecondFile->setObjectName(QStringLiteral("SecondFile"));
  Status = new QLabel(this);
  Status->setObjectName(QStringLiteral("Status"));
  for (QLabel* l : {FirstFile, SecondFile}) l->setMinimumWidth(360);
  ViewBtn = new QPushButton(QStringLiteral("&View Files"), this);
  ViewBtn->setObjectName(QStringLiteral("ViewBtn"));
  ViewBtn->setDefault(true);
  connect(ViewBtn, &QPushButton::clicked, this, &TCompareFilesOnly::ViewBtnClick);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout;
  grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(FirstFile, 0, 1);
  grid->addWidget(SecondFile, 1, 1);
  grid->addWidget(Status, 2, 1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ViewBtn);
  buttons->addWidget(close);
  top->addLayout(buttons);
  FitCaption(this);
}

void TCompareFilesOnly::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  auto elide = [](QLabel* l, const std::string& text) {
    l->setText(QFontMetrics(l->font()).elidedText(FromEngine(text), Qt::ElideMiddle, l->width() - 2));
  };
  elide(FirstFile, FirstParam);
  elide(SecondFile, SecondParam);
  Status->clear();
  if (SecondParam.empty() || !ConfirmFileView) {
    // Straight into the viewer, once this form is up.
    QTimer::singleShot(0, this, &TCompareFilesOnly::ViewBtnClick);
    return;
  }
  const TContentsAnswer r =
      QuickCompareFiles(FirstParam, SecondParam, CurrentSession.FolderRules, CurrentSession.TextRules);
  Status->setText(r == TContentsAnswer::Same        ? QStringLiteral("Files are identical")
                  : r == TContentsAnswer::Different ? QStringLiteral("Files DO NOT match")
                                                    : QStringLiteral("Quick compare failed"));
}

void TCompareFilesOnly::ViewBtnClick() {
  ViewFilePair(FirstParam, SecondParam);
  accept();
}

}  // namespace qv::gui
