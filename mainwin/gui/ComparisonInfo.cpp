/*
 * Tallies the listed file pairs by status in one pass and shows the four totals in a small modal
 * dialog. The counts are taken before the dialog is built, so the dialog works from a fixed set of
 * numbers and holds no reference to the tree.
 */
#include "mainwin/gui/ComparisonInfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "folders/core/TreeCompare.h"
#include "shell/gui/DialogFit.h"

namespace qv::gui {

TComparisonCounts CountComparison(const TTreeCompare& tree) {
  TComparisonCounts c;
  for (const TEntryCompare* pair : tree.Display.Rows()) {
    if (pair->IsFolderPair()) continue;
    switch (pair->Status) {
      case TPairStatus::Match: ++c.Matches; break;
      case TPairStatus::LeftOnly: ++c.LeftOnly; break;
      case TPairStatus::RightOnly: ++c.RightOnly; break;
      // Any status but the three above lands here, so the four counts add up to the number of file
      // rows listed.
      default: ++c.Mismatches; break;
    }
  }
  return c;
}

TComparisonInfo::TComparisonInfo(const TComparisonCounts& counts, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Comparison Info"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  int row = 0;
  // `row` is captured by reference and moves on with each call, so the order of the calls below is
  // the order of the lines.
  auto add = [&](const char* caption, int value, const char* name) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* count = new QLabel(QString::number(value), this);
    count->setObjectName(QString::fromLatin1(name));
    grid->addWidget(label, row, 0);
    grid->addWidget(count, row, 1);
    ++row;
    return count;
  };
  MatchCount = add("Matches:", counts.Matches, "MatchCount");
  MismatchCount = add("Mismatches:", counts.Mismatches, "MismatchCount");
  LeftOnlyCount = add("Left side only:", counts.LeftOnly, "LeftOnlyCount");
  RightOnlyCount = add("Right side only:", counts.RightOnly, "RightOnlyCount");
  grid->setColumnMinimumWidth(1, 60);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addSpacing(6);
  top->addWidget(ok, 0, Qt::AlignHCenter);
  // Taken after the layout is filled: the size hint comes from its contents.
  setFixedSize(sizeHint());
  FitCaption(this);
  CentreOnScreen(this);
}

void ShowComparisonInfo(QWidget* owner, const TTreeCompare& tree) {
  TComparisonInfo dlg(CountComparison(tree), owner);
  dlg.exec();
}

}  // namespace qv::gui
