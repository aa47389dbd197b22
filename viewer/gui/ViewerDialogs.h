// The viewer's own dialogs: the alignment's progress, Go To Line, the
// clipboard choice, Find and Comparison Info.
#pragma once

#include <QDialog>
#include <cstdint>

#include "viewer/core/ViewerText.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv::gui {

class TViewerForm;

// "Synchronizing Text...": how far the alignment has come on each side.
class TSyncProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TSyncProgress(QWidget* parent = nullptr);
  void SetCounts(int32_t leftCount, int32_t rightCount, int32_t lastLeft, int32_t lastRight,
                 int32_t curLeft, int32_t curRight, int32_t requirement);
  QWidget* Bar;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;  // Escape is Cancel
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  int32_t counts_[7] = {};
};

// "Go To Line".
class TGoToLine : public QDialog {
  Q_OBJECT
 public:
  explicit TGoToLine(QWidget* parent = nullptr);
  // 0 when the text is not a number.
  int LineNumber() const;
  QLineEdit* LineNumberEdit;
  QRadioButton* LeftSide;
  QRadioButton* RightSide;
};

// "Copy to Clipboard": which sides to copy, None when cancelled.
class TClipboardDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TClipboardDlg(QWidget* parent = nullptr);
  TClipboardChoice Choice = TClipboardChoice::None;
};

// The find dialog: downwards only, with a match-case option. Find Next runs
// the viewer's FindDialogFind.
class TFindDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFindDialog(TViewerForm* viewer);
  QLineEdit* FindText;
  QCheckBox* MatchCase;
};

// The kinds of the displayed rows.
struct TRowKindCounts {
  int Matches = 0, Mismatches = 0, LeftOnly = 0, RightOnly = 0;
};

// "Comparison Info", modal until OK.
void ExecComparisonInfo(QWidget* parent, const TRowKindCounts& counts);

}  // namespace qv::gui
