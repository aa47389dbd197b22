// "Comparison Info": how many of the listed file pairs match, differ or
// stand on one side only.
#pragma once

#include <QDialog>

class QLabel;

namespace qv {
class TTreeCompare;
}

namespace qv::gui {

struct TComparisonCounts {
  int Matches = 0, Mismatches = 0, LeftOnly = 0, RightOnly = 0;
};

// Over the rows of the display list, folder pairs passed over: collapsed
// folders and rows the filter hides do not count.
TComparisonCounts CountComparison(const TTreeCompare& tree);

class TComparisonInfo : public QDialog {
  Q_OBJECT
 public:
  TComparisonInfo(const TComparisonCounts& counts, QWidget* parent = nullptr);
  QLabel* MatchCount;
  QLabel* MismatchCount;
  QLabel* LeftOnlyCount;
  QLabel* RightOnlyCount;
};

// The command: counts the rows and shows the dialog modally.
void ShowComparisonInfo(QWidget* owner, const TTreeCompare& tree);

}  // namespace qv::gui
