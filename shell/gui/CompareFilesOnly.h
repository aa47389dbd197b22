// The small main window of the two-files start: the quick compare result.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qv::gui {

class TCompareFilesOnly : public QDialog {
  Q_OBJECT
 public:
  explicit TCompareFilesOnly(QWidget* parent = nullptr);

  QLabel* ProgramIcon;
  QLabel* FirstFile;
  QLabel* SecondFile;
  QLabel* Status;
  QPushButton* ViewBtn;

  void ViewBtnClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool shown_ = false;
};

}  // namespace qv::gui
