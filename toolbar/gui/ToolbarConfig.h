// "Toolbar Properties": the buttons on a toolbar and those left off it, put
// in order by dragging, and the side the bar is docked on.
#pragma once

#include <QDialog>
#include <QListWidget>

#include "toolbar/core/ToolbarLayout.h"

class QRadioButton;
class QPushButton;

namespace qv::gui {

class TToolbarControl;
class TToolbarConfig;

// One of the dialog's two lists; a drop goes through the dialog's rules.
class TBarListWidget : public QListWidget {
  Q_OBJECT

 public:
  TBarListWidget(TToolbarConfig* dialog, int which, QWidget* parent);
  int Which() const { return which_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  TToolbarConfig* dialog_;
  int which_;
};

class TToolbarConfig : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kResetResult = 2;  // closed through "&Reset Defaults"

  explicit TToolbarConfig(TToolbarControl* target, QWidget* parent = nullptr);

  TBarListWidget* ListBox1;          // on the toolbar
  TBarListWidget* ListBox2;          // available
  QRadioButton* AlignmentChoice[4];  // Top, Bottom, Left, Right
  QPushButton *DefaultBtn, *OKBtn, *CancelBtn, *ApplyBtn;

  const TBarLists& Lists() const { return lists_; }
  // The drop of the source list's selected item at `at` of `to`; false when
  // refused.
  bool Drop(int from, int to, int at);
  void ApplyBtnClick();
  TToolbarControl* TargetToolbar() const { return target_; }

 protected:
  // The keyboard's moves: Insert in the available list puts its item on the
  // bar before the bar list's current item (at the end when none); Delete in
  // the bar list takes its item off; Ctrl+Up and Ctrl+Down move it.
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool MoveByKey(TBarListWidget* list, int key, bool ctrl);
  void Refill(int selectList, int selectRow);
  TToolbarControl* target_;
  TBarLists lists_;
};

}  // namespace qv::gui
