// The older-than cutoff: the "Set Cutoff Date, Time" dialog, taking the
// cutoff from an entry, and the caption of the cutoff menu item.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPushButton;

#include "shell/core/Side.h"

namespace qv {
class TTreeCompare;
}

namespace qv::gui {

class TCutOffForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCutOffForm(QWidget* parent = nullptr);
  // Fills the edit and the check box from `time` and `disabled`.
  void SetCutoff(int64_t time, bool disabled);

  QLineEdit* Edit;
  QCheckBox* DisableCutoff;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  // The cutoff taken on OK.
  int64_t CutoffTime = 0;
  bool Disabled = false;

 public slots:
  // Closes only when the edit holds a date and time (or nothing).
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The earliest cutoff, taken when the edit is left empty: 1/1/1980 0:00.
int64_t EarliestCutoffTime();

// "Set Cutoff Date, Time": the dialog on the tree's cutoff. True when it
// closed with OK and the cutoff was taken; the window then updates the menu
// caption (CutoffMenuCaption), runs RefreshDisplay and UpdateCommands and
// repaints the legend.
bool ExecuteCutoffDialog(QWidget* owner, TTreeCompare& tree);

// "Acquire Cutoff": the time of the entry on `side` of
// display row `row` becomes the cutoff. False, changing nothing, when that
// row or entry does not exist; on true the window runs the same updates.
bool AcquireCutoff(TTreeCompare& tree, int row, TSide side);

// "Set &Cutoff", followed by " (" + the cutoff time + ")" while it is on.
QString CutoffMenuCaption(const TTreeCompare& tree);

}  // namespace qv::gui
